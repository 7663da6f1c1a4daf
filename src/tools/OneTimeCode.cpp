/*
 * Finds a time-based one-time-password secret in a record's memo and turns it into the code for a
 * given time. FindOneTimeSecret scans the memo line by line. It hands an otpauth URI to FromUri, a
 * bare secret to DecodeBase32, or a seed and settings pair to DecodeBase32 and ApplySettings. Each
 * path fills a OneTimeSecret whose unset fields keep SHA1, 6 digits and 30 seconds, and CodeAt
 * needs only that struct and a time. Parsing failures throw MalformedSecret, and the decoded key
 * and the percent-decoded query values are held in SecretBuffer.
 */
#include "OneTimeCode.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <vector>

namespace vm::tools {

namespace {

// The digit counts Digits accepts; 8 digits means a modulus of 100000000 in CodeAt, which still
// fits the uint32_t it is computed in.
constexpr int kMinDigits = 6;
constexpr int kMaxDigits = 8;

// Each byte goes through unsigned char, so bytes above 127 reach std::tolower as the non-negative
// values it requires.
std::string Lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lowercase(text.substr(0, prefix.size())) == prefix;
}

// Strips spaces, tabs and carriage returns from both ends; the '\r' is what remains of a CRLF line
// once the memo is split on '\n'. Inner blanks stay.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// from_chars stops at the first non-digit, so the end check rejects "30s", and a value too large
// for int64 comes back as an error. A leading '-' is parsed and left for the range checks of
// Digits and Period to refuse; a leading '+' is not parsed.
std::int64_t WholeNumber(std::string_view text, const char* what) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw MalformedSecret(std::string(what) + " '" + std::string(text) + "' is not a whole number");
    return value;
}

int Digits(std::string_view text) {
    const std::int64_t digits = WholeNumber(text, "the number of digits");
    if (digits < kMinDigits || digits > kMaxDigits)
        throw MalformedSecret("codes of " + std::string(text) + " digits are not made; " +
                              std::to_string(kMinDigits) + " to " + std::to_string(kMaxDigits) + " are");
    return static_cast<int>(digits);
}

// Must be at least 1 because CodeAt divides by it.
std::int64_t Period(std::string_view text) {
    const std::int64_t period = WholeNumber(text, "the period");
    if (period < 1)
        throw MalformedSecret("the period must be 1 second or more, not " + std::string(text));
    return period;
}

// Names are compared lowercased, so "SHA256" and "sha256" both match; "SHA-256" does not.
OtpAlgorithm Algorithm(std::string_view text) {
    const std::string name = Lowercase(text);
    if (name == "sha1")
        return OtpAlgorithm::Sha1;
    if (name == "sha256")
        return OtpAlgorithm::Sha256;
    if (name == "sha512")
        return OtpAlgorithm::Sha512;
    throw MalformedSecret("the algorithm '" + std::string(text) + "' is not SHA1, SHA256 or SHA512");
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which PercentDecoded uses
// to leave a malformed escape as literal text.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A query value with its %XX escapes (and '+' for a space) undone, in a buffer that is wiped: the
// secret's value passes through here.
engine::SecretBuffer PercentDecoded(std::string_view text) {
    engine::SecretBuffer decoded;
    // A '%' not followed by two hex digits, including one among the last two characters, is copied
    // as it stands: "%4" stays "%4", while "%41" becomes the single byte 0x41.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            decoded.Append(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            // Skips the two hex digits just consumed; the loop's ++i then moves past them.
            i += 2;
        } else {
            decoded.Append(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return decoded;
}

OneTimeSecret FromUri(std::string_view uri) {
    uri.remove_prefix(std::string_view("otpauth://").size());
    const std::size_t slash = uri.find('/');
    // The type is the text up to the first '/', or all that remains when there is none, so a line
    // without a label fails the totp check.
    const std::string type = Lowercase(uri.substr(0, slash));
    if (type == "hotp")
        throw MalformedSecret("it is a counter-based (HOTP) secret; only time-based codes are made");
    if (type != "totp")
        throw MalformedSecret("the otpauth type '" + type + "' is not totp");
    const std::size_t question = uri.find('?');
    if (question == std::string_view::npos)
        throw MalformedSecret("the otpauth line has no secret= parameter");

    OneTimeSecret secret;
    bool hasSecret = false;
    // Each '&'-separated parameter is split at its first '='. The name is lowercased but not
    // percent-decoded, a parameter without '=' has an empty value, and unknown names are ignored.
    // A repeated name overwrites the earlier value, and encoder=steam anywhere refuses the whole
    // line.
    std::string_view query = uri.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view parameter = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t equals = parameter.find('=');
        const std::string name = Lowercase(parameter.substr(0, equals));
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : parameter.substr(equals + 1);
        if (name == "secret") {
            // The decoded temporary lives until the end of this full expression, so the view
            // DecodeBase32 reads stays valid; an empty value throws "the secret is empty" from
            // there.
            secret.Key = DecodeBase32(PercentDecoded(value).View());
            hasSecret = true;
        } else if (name == "algorithm") {
            secret.Algorithm = Algorithm(PercentDecoded(value).View());
        } else if (name == "digits") {
            secret.Digits = Digits(PercentDecoded(value).View());
        } else if (name == "period") {
            secret.Period = Period(PercentDecoded(value).View());
        } else if (name == "encoder" && Lowercase(PercentDecoded(value).View()) == "steam") {
            throw MalformedSecret("it is a Steam secret; only standard codes of digits are made");
        }
    }
    if (!hasSecret)
        throw MalformedSecret("the otpauth line has no secret= parameter");
    return secret;
}

// "30;6": the period and the digits, as the TOTP Settings line keeps them ("30;S" is Steam's).
void ApplySettings(OneTimeSecret& secret, std::string_view settings) {
    // With no ';' the whole text is the period and Digits keeps its default; "30;8;x" takes 30 and
    // 8 and ignores everything after the second ';'.
    const std::size_t semicolon = settings.find(';');
    secret.Period = Period(Trimmed(settings.substr(0, semicolon)));
    if (semicolon == std::string_view::npos)
        return;
    std::string_view digits = settings.substr(semicolon + 1);
    digits = Trimmed(digits.substr(0, digits.find(';')));
    if (digits == "S" || digits == "s")
        throw MalformedSecret("it is a Steam secret; only standard codes of digits are made");
    secret.Digits = Digits(digits);
}

// SHA1 is both its own case and the fallback, so an enumerator value outside the three named also
// yields SHA1.
const EVP_MD* Digest(OtpAlgorithm algorithm) {
    switch (algorithm) {
    case OtpAlgorithm::Sha256:
        return EVP_sha256();
    case OtpAlgorithm::Sha512:
        return EVP_sha512();
    case OtpAlgorithm::Sha1:
        break;
    }
    return EVP_sha1();
}

} // namespace

// Each symbol adds 5 bits to `bits`; once 8 are held the top 8 become a byte and are masked off,
// so at most 12 bits are ever kept. Two symbols give 10 bits: one byte out, 2 bits carried. Bits
// left at the end are filler and are dropped.
engine::SecretBuffer DecodeBase32(std::string_view text) {
    engine::SecretBuffer bytes;
    std::uint32_t bits = 0;
    int bitCount = 0;
    std::size_t symbols = 0;
    // After the first '=', further symbols are refused, while more '=' and blanks are still
    // skipped.
    bool padding = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        int value = -1;
        if (upper >= 'A' && upper <= 'Z')
            value = upper - 'A';
        else if (upper >= '2' && upper <= '7')
            value = upper - '2' + 26;
        if (value < 0 || padding)
            throw MalformedSecret(padding ? "the base32 secret goes on after its '=' padding"
                                          : "the base32 secret holds a character that is not A-Z or 2-7");
        bits = (bits << 5) | static_cast<std::uint32_t>(value);
        bitCount += 5;
        ++symbols;
        if (bitCount >= 8) {
            bytes.Append(static_cast<char>((bits >> (bitCount - 8)) & 0xFF));
            bitCount -= 8;
            bits &= (1u << bitCount) - 1;
        }
    }
    // 1, 3 or 6 symbols past a whole group of 8 is a length no byte string encodes to.
    const std::size_t rest = symbols % 8;
    // The other remainders end on whole bytes: 2 symbols carry 1 byte, 4 carry 2, 5 carry 3, 7
    // carry 4, and 0 closes a group of 5 bytes.
    if (rest == 1 || rest == 3 || rest == 6)
        throw MalformedSecret("the base32 secret has " + std::to_string(symbols) +
                              " characters, a length no secret encodes to");
    // Text of nothing but blanks and '=' ends here.
    if (bytes.Empty())
        throw MalformedSecret("the secret is empty");
    return bytes;
}

// Returns at the first otpauth line or totp, otp or login_totp line, wherever it falls. The seed
// and settings pair is used only when the memo has neither, and only the first of each counts. A
// bare value on a totp line keeps the struct's defaults.
std::optional<OneTimeSecret> FindOneTimeSecret(std::string_view memo) {
    std::optional<std::string_view> seed;
    std::optional<std::string_view> settings;
    while (!memo.empty()) {
        const std::size_t newline = memo.find('\n');
        const std::string_view line = Trimmed(memo.substr(0, newline));
        memo = newline == std::string_view::npos ? std::string_view() : memo.substr(newline + 1);

        if (StartsWithNoCase(line, "otpauth://"))
            return FromUri(line);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        // Names are trimmed and lowercased, so "TOTP Seed :" matches "totp seed". The line splits
        // at its first colon only, so an otpauth URI after "TOTP:" stays whole.
        const std::string name = Lowercase(Trimmed(line.substr(0, colon)));
        const std::string_view value = Trimmed(line.substr(colon + 1));
        // The KDBX import's otp attribute, a KeePassXC CSV's TOTP column, a Bitwarden CSV's login_totp.
        if (name == "totp" || name == "otp" || name == "login_totp") {
            if (StartsWithNoCase(value, "otpauth://"))
                return FromUri(value);
            OneTimeSecret secret;
            secret.Key = DecodeBase32(value);
            return secret;
        }
        if (name == "totp seed" && !seed)
            seed = value;
        else if (name == "totp settings" && !settings)
            settings = value;
    }
    if (!seed)
        return std::nullopt;
    OneTimeSecret secret;
    secret.Key = DecodeBase32(*seed);
    // Settings without a seed are never used; a seed without settings keeps the defaults.
    if (settings)
        ApplySettings(secret, *settings);
    return secret;
}

// Needs Period of at least 1, as Period() enforces and the default 30 satisfies.
OneTimeCode CodeAt(const OneTimeSecret& secret, std::int64_t unixSeconds) {
    // Before 1970 there are no periods to count; RFC 6238 counts from the epoch.
    const std::int64_t since = std::max<std::int64_t>(unixSeconds, 0);
    // At 65 seconds with a 30-second period the counter is 2, and the SecondsLeft returned is 30 -
    // 65 % 30 = 25.
    const auto counter = static_cast<std::uint64_t>(since / secret.Period);
    std::array<unsigned char, 8> message{};
    // The counter goes into the HMAC message big-endian, most significant byte first.
    for (int i = 0; i < 8; ++i)
        message[static_cast<std::size_t>(7 - i)] = static_cast<unsigned char>(counter >> (8 * i));

    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int macSize = 0;
    if (!HMAC(Digest(secret.Algorithm), secret.Key.Data(), static_cast<int>(secret.Key.Size()),
              message.data(), message.size(), mac.data(), &macSize))
        throw std::runtime_error("the HMAC of the one-time code could not be computed");

    // RFC 4226's dynamic truncation: 31 bits from the offset the last nibble gives.
    const unsigned offset = mac[macSize - 1] & 0x0F;
    // The offset is at most 15, so the four bytes read end at index 18, inside even SHA1's 20-byte
    // MAC. Masking the first with 0x7F keeps the value below 2^31.
    const std::uint32_t binary = (static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24) |
                                 (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                                 (static_cast<std::uint32_t>(mac[offset + 2]) << 8) |
                                 static_cast<std::uint32_t>(mac[offset + 3]);
    std::uint32_t modulus = 1;
    for (int i = 0; i < secret.Digits; ++i)
        modulus *= 10;
    // The remainder can be shorter than Digits, so it is padded on the left: with 6 digits a
    // remainder of 4821 becomes "004821".
    std::string digits = std::to_string(binary % modulus);
    digits.insert(0, static_cast<std::size_t>(secret.Digits) - digits.size(), '0');
    // The MAC is wiped before returning, so only the digits leave this function.
    std::fill(mac.begin(), mac.end(), 0);
    return {digits, secret.Period - since % secret.Period};
}

} // namespace vm::tools
