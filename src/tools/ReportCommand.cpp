// velmoran-db report: which passwords are weak, reused, old or breached; never the passwords.

#include "BreachFile.h"
#include "CommandOptions.h"
#include "CommandTable.h"
#include "PasswordStrength.h"
#include "RecordOptions.h"
#include "TavikTable.h"

#include "engine/ChangeStamps.h"
#include "engine/SecretBuffer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>

namespace vm::tools {

namespace {

constexpr int kExitFound = 1;
constexpr std::int64_t kOldAfterMs = 365LL * 24 * 60 * 60 * 1000;

// A record as the report names it.
struct Named {
    std::int32_t Code = 0;
    std::optional<std::string> WebSite;
    std::optional<std::string> UserName;
};

struct Findings {
    std::int64_t Records = 0;
    std::vector<std::pair<Named, PasswordStrength>> Weak;
    std::vector<std::vector<Named>> Reused;          // groups of two or more, in website order of their first
    std::vector<std::pair<Named, std::int64_t>> Old; // with the time of the last change (ms)
    std::vector<std::pair<Named, std::uint64_t>> Breached;
    bool Any() const { return !Weak.empty() || !Reused.empty() || !Old.empty() || !Breached.empty(); }
};

// Tells equal passwords apart without keeping them: an HMAC under a key made for this run only, so
// the digests left in memory cannot be checked against guesses once the run is over.
class ReuseDigests {
public:
    ReuseDigests() : FKey(32) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(FKey.Data()), static_cast<int>(FKey.Size())) != 1)
            throw std::runtime_error("no random bytes for comparing passwords");
    }
    std::string Of(std::string_view password) const {
        std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
        unsigned int size = 0;
        if (!HMAC(EVP_sha256(), FKey.Data(), static_cast<int>(FKey.Size()),
                  reinterpret_cast<const unsigned char*>(password.data()), password.size(), mac.data(),
                  &size))
            throw std::runtime_error("passwords could not be compared");
        return std::string(reinterpret_cast<const char*>(mac.data()), size);
    }

private:
    engine::SecretBuffer FKey;
};

Findings Examine(engine::Table& table, BreachFile* breaches) {
    Findings findings;
    const ReuseDigests digests;
    std::map<std::string, std::vector<Named>> byPassword;
    std::vector<std::string> digestOrder; // first appearance, so groups come in website order
    std::vector<Named> withPassword;
    table.Scan([&](const engine::Record& record) {
        ++findings.Records;
        if (!record.Password || record.Password->empty())
            return true;
        const Named named{*record.Code, record.WebSite, record.UserName};
        const std::string_view password = *record.Password;
        const PasswordStrength strength = EstimateStrength(
            password, {record.WebSite.value_or(std::string()), record.UserName.value_or(std::string())});
        if (strength.Score < kWeakBelowScore)
            findings.Weak.emplace_back(named, strength);
        if (breaches)
            if (const std::optional<std::uint64_t> seen = breaches->CountOfPassword(password))
                findings.Breached.emplace_back(named, *seen);
        std::string digest = digests.Of(password);
        std::vector<Named>& group = byPassword[digest];
        if (group.empty())
            digestOrder.push_back(std::move(digest));
        group.push_back(named);
        withPassword.push_back(named);
        return true;
    });
    for (const std::string& digest : digestOrder)
        if (std::vector<Named>& group = byPassword[digest]; group.size() > 1)
            findings.Reused.push_back(std::move(group));

    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    for (const Named& named : withPassword)
        if (const std::optional<std::int64_t> changed = table.LastChanged(named.Code))
            if (now - *changed > kOldAfterMs)
                findings.Old.emplace_back(named, *changed);
    return findings;
}

std::string Date(std::int64_t milliseconds) {
    return engine::UtcTimeText(milliseconds).substr(0, 10); // "2026-12-18"
}

std::string Line(const Named& named) {
    return RecordLine(engine::Record{named.Code, named.WebSite, named.UserName, std::nullopt, std::nullopt});
}

std::string Guesses(double guesses) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", guesses);
    return text;
}

void PrintText(const Findings& findings, const std::optional<std::string>& hibp) {
    if (!findings.Any()) {
        std::cout << "No weak, reused, old" << (hibp ? " or breached" : "") << " passwords among "
                  << findings.Records << (findings.Records == 1 ? " record.\n" : " records.\n");
        return;
    }
    if (!findings.Weak.empty()) {
        std::cout << "Weak passwords (zxcvbn score below " << kWeakBelowScore << " of 4):\n";
        for (const auto& [named, strength] : findings.Weak)
            std::cout << "  " << Line(named) << "\tscore " << strength.Score << ", about "
                      << Guesses(strength.Guesses) << " guesses\n";
    }
    if (!findings.Reused.empty()) {
        std::cout << "Reused passwords (each group shares one):\n";
        for (std::size_t i = 0; i < findings.Reused.size(); ++i) {
            std::cout << "  group " << i + 1 << ":\n";
            for (const Named& named : findings.Reused[i])
                std::cout << "    " << Line(named) << "\n";
        }
    }
    if (!findings.Old.empty()) {
        std::cout << "Old passwords (not changed for more than a year):\n";
        for (const auto& [named, changed] : findings.Old)
            std::cout << "  " << Line(named) << "\tlast changed " << Date(changed) << "\n";
    }
    if (!findings.Breached.empty()) {
        std::cout << "Breached passwords (listed in " << *hibp << "):\n";
        for (const auto& [named, count] : findings.Breached)
            std::cout << "  " << Line(named) << "\tseen " << count << (count == 1 ? " time\n" : " times\n");
    }
}

std::string Json(const std::optional<std::string>& text) {
    if (!text)
        return "null";
    std::string quoted = "\"";
    for (const char c : *text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string JsonRecord(const Named& named, const std::string& more = {}) {
    return "{\"code\":" + std::to_string(named.Code) + ",\"website\":" + Json(named.WebSite) +
           ",\"username\":" + Json(named.UserName) + more + "}";
}

template <typename Items, typename Format> std::string JsonList(const Items& items, Format format) {
    std::string list = "[";
    for (const auto& item : items)
        list += (list.size() > 1 ? "," : "") + format(item);
    return list + "]";
}

void PrintJson(const Findings& findings, const std::optional<std::string>& hibp) {
    std::ostringstream out;
    out << "{\"records\":" << findings.Records << ",\"weak\":"
        << JsonList(findings.Weak,
                    [](const auto& weak) {
                        return JsonRecord(weak.first, ",\"score\":" + std::to_string(weak.second.Score) +
                                                          ",\"guesses\":" + Guesses(weak.second.Guesses));
                    })
        << ",\"reused\":"
        << JsonList(findings.Reused,
                    [](const std::vector<Named>& group) {
                        return JsonList(group, [](const Named& named) { return JsonRecord(named); });
                    })
        << ",\"old\":"
        << JsonList(findings.Old,
                    [](const auto& old) {
                        return JsonRecord(old.first, ",\"changed\":\"" + Date(old.second) + "\"");
                    })
        << ",\"breached\":";
    if (hibp)
        out << JsonList(findings.Breached, [](const auto& breached) {
            return JsonRecord(breached.first, ",\"count\":" + std::to_string(breached.second));
        });
    else
        out << "null";
    out << "}\n";
    std::cout << out.str();
}

} // namespace

void PrintReportHelp() {
    std::cout << "Usage: velmoran-db report [--hibp FILE] [--json]\n\n"
                 "Lists the records whose password needs a change, by Code, website and user name; a\n"
                 "password is never shown. Records without a password are left out.\n"
                 "  weak      zxcvbn's estimate of the guesses needed gives a score below "
              << kWeakBelowScore
              << " of 4, that is\n"
                 "            fewer than about 10^8 guesses (the website and user name count as words\n"
                 "            an attacker tries first); the score and the guesses are shown\n"
                 "  reused    records that share one password, in groups\n"
                 "  old       the record was not changed for more than a year (365 days), by its change\n"
                 "            stamps; records stored before the table kept stamps are not judged\n"
                 "  breached  with --hibp FILE: the password's SHA-1 is listed in FILE, the offline\n"
                 "            Pwned Passwords file of upper-case SHA-1 HASH:COUNT lines ordered by hash;\n"
                 "            the count is shown. FILE is searched by bisection and never read whole,\n"
                 "            so the full file of tens of gigabytes works as well as a small one.\n\n"
                 "Exits with 0 when nothing was found and 1 when something was (or on an error,\n"
                 "with a message on standard error).\n\n"
                 "Options:\n"
                 "  --hibp FILE       also look every password up in the Pwned Passwords FILE\n"
                 "  --json            print one JSON object: records, weak, reused (a list of groups),\n"
                 "                    old (with the date changed), breached (null without --hibp)\n"
                 "  --help            show this help\n";
}

int RunReport(CommandArgs args) {
    std::optional<std::string> hibp;
    bool json = false;
    CommandOptions options(args);
    while (!options.Done()) {
        if (options.Flag("--json"))
            json = true;
        else if (const auto file = options.Value("--hibp"))
            hibp = *file;
        else
            options.RejectNext();
    }
    if (hibp && hibp->empty())
        throw UsageError{"name the Pwned Passwords FILE after --hibp"};
    // Opened first: a missing or wrong file is reported before the password is asked.
    std::optional<BreachFile> breaches;
    if (hibp)
        breaches.emplace(*hibp);

    const auto table = OpenTavikTable();
    const Findings findings = Examine(*table, breaches ? &*breaches : nullptr);
    table->Close();
    if (json)
        PrintJson(findings, hibp);
    else
        PrintText(findings, hibp);
    return findings.Any() ? kExitFound : kExitDone;
}

} // namespace vm::tools
