// Writes the KDBX fixtures that kdbxweb can make (run by make-fixtures, which installs kdbxweb and
// hash-wasm from npm): the same entries in every format, key derivation and cipher it offers, with
// the cheapest key derivation so tests stay fast. Every text fits in 30 characters.
//
//   node make-fixtures.mjs OUTPUT-FOLDER
import kdbxweb from 'kdbxweb';
import { argon2d, argon2id } from 'hash-wasm';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

kdbxweb.CryptoEngine.setArgon2Impl(async (password, salt, memory, iterations, length, parallelism, type) => {
    const options = {
        password: new Uint8Array(password), salt: new Uint8Array(salt), memorySize: memory, iterations,
        hashLength: length, parallelism, outputType: 'binary',
    };
    const hash = type === 0 ? await argon2d(options) : await argon2id(options);
    return hash.buffer.slice(hash.byteOffset, hash.byteOffset + hash.byteLength);
});

const out = process.argv[2];
const password = 'fixture-pw';
const { CipherId, KdfId, CompressionAlgorithm } = kdbxweb.Consts;
const ValueType = kdbxweb.VarDictionary.ValueType;

function protect(text) {
    return kdbxweb.ProtectedValue.fromString(text);
}

// The entries every fixture holds; the tests list what each must become.
async function fill(db) {
    const top = db.getDefaultGroup();
    const mail = db.createEntry(top);
    mail.fields.set('Title', 'Mail');
    mail.fields.set('UserName', 'me@example.org');
    mail.fields.set('Password', protect('old password'));
    mail.pushHistory();
    mail.fields.set('Password', protect('older still'));
    mail.pushHistory();
    mail.fields.set('Password', protect('s3cr"et <&> ü'));
    mail.fields.set('URL', 'https://mail.example.org');
    mail.fields.set('Notes', 'two\nlines');
    mail.fields.set('otp', 'otpauth://totp/M?secret=JBSWY3DP');
    mail.fields.set('Recovery', 'blue horse');
    mail.fields.set('PIN', protect('4711'));
    mail.tags = ['work', 'mail'];
    mail.times.expires = true;
    mail.times.expiryTime = new Date(Date.UTC(2030, 0, 2, 3, 4, 5));

    const shops = db.createGroup(top, 'Shops');
    const food = db.createGroup(shops, 'Food');
    const cafe = db.createEntry(food);
    cafe.fields.set('Title', 'Café Ñ');
    cafe.fields.set('Password', protect('pw, with comma'));
    const receipt = await db.createBinary(new TextEncoder().encode('twelve bytes'));
    cafe.binaries.set('receipt.txt', receipt);

    const bank = db.createEntry(shops);
    bank.fields.set('Title', 'Old bank');
    bank.fields.set('UserName', 'Ωmega');
    bank.fields.set('TOTP Seed', 'JBSWY3DPEHPK3PXP');
    bank.fields.set('TOTP Settings', '30;6');

    // Into the file's own recycle bin: an entry, and a group with one.
    const gone = db.createEntry(top);
    gone.fields.set('Title', 'Gone');
    gone.fields.set('Password', protect('deleted pw'));
    db.remove(gone);
    const old = db.createGroup(top, 'Old stuff');
    const goneToo = db.createEntry(old);
    goneToo.fields.set('Title', 'Gone too');
    db.remove(old);
}

function setArgon2(db, kdf) {
    db.setKdf(kdf);
    db.header.kdfParameters.set('M', ValueType.UInt64, kdbxweb.Int64.from(64 * 1024));
    db.header.kdfParameters.set('I', ValueType.UInt64, kdbxweb.Int64.from(1));
    db.header.kdfParameters.set('P', ValueType.UInt32, 1);
}

function setAesKdf(db) {
    db.setKdf(KdfId.Aes);
    db.header.kdfParameters.set('R', ValueType.UInt64, kdbxweb.Int64.from(10));
}

async function make(name, { version, minor, kdf, cipher, compress = true, keyFile, noPassword, extra }) {
    const credentials = new kdbxweb.Credentials(noPassword ? null : protect(password), keyFile);
    const db = kdbxweb.Kdbx.create(credentials, 'Fixture');
    db.meta.recycleBinEnabled = true;
    db.setVersion(version);
    if (minor !== undefined)
        db.header.versionMinor = minor;
    if (version === 3)
        db.header.keyEncryptionRounds = 10;
    else if (kdf === KdfId.Aes)
        setAesKdf(db);
    else
        setArgon2(db, kdf);
    db.header.dataCipherUuid = new kdbxweb.KdbxUuid(cipher);
    db.header.compression = compress ? CompressionAlgorithm.GZip : CompressionAlgorithm.None;
    await fill(db);
    if (extra)
        extra(db);
    writeFileSync(join(out, name), Buffer.from(await db.save()));
    return db;
}

const v31 = await make('v31-aes-aeskdf.kdbx', { version: 3, cipher: CipherId.Aes });
// The same entries as plain XML, for keepassxc-cli import to write a file of its own.
writeFileSync(join(out, 'entries.xml'), await v31.saveXml(true));
await make('v40-aes-argon2d.kdbx', { version: 4, kdf: KdfId.Argon2d, cipher: CipherId.Aes });
await make('v40-chacha-argon2id-plain.kdbx',
           { version: 4, kdf: KdfId.Argon2id, cipher: CipherId.ChaCha20, compress: false });
// The one make-fixtures turns into a Twofish file (to-twofish).
await make('v40-aes-aeskdf.kdbx', { version: 4, kdf: KdfId.Aes, cipher: CipherId.Aes });
await make('v40-chacha-aeskdf.kdbx', { version: 4, kdf: KdfId.Aes, cipher: CipherId.ChaCha20 });
await make('v41-chacha-argon2id.kdbx', { version: 4, minor: 1, kdf: KdfId.Argon2id, cipher: CipherId.ChaCha20 });
const keyFile = await kdbxweb.Credentials.createRandomKeyFile(2);
writeFileSync(join(out, 'keyfile.keyx'), Buffer.from(keyFile));
await make('v41-aes-argon2id-keyfile.kdbx',
           { version: 4, minor: 1, kdf: KdfId.Argon2id, cipher: CipherId.Aes, keyFile });
// Every kind of key file: XML version 1.0, 32 raw bytes, 64 hex digits, and any other file (hashed);
// the last with no password at all.
const keyFiles = {
    'keyfile-v1.key': await kdbxweb.Credentials.createRandomKeyFile(1),
    'keyfile-binary.key': kdbxweb.CryptoEngine.random(32),
    'keyfile-hex.key': new TextEncoder().encode(Buffer.from(kdbxweb.CryptoEngine.random(32)).toString('hex')),
    'keyfile-other.key': new TextEncoder().encode('Any file at all can be a key.\n'),
};
for (const [name, bytes] of Object.entries(keyFiles))
    writeFileSync(join(out, name), Buffer.from(bytes));
const chachaArgon2id = { version: 4, kdf: KdfId.Argon2id, cipher: CipherId.ChaCha20 };
await make('v40-keyfile-v1.kdbx', { ...chachaArgon2id, keyFile: keyFiles['keyfile-v1.key'] });
await make('v40-keyfile-binary.kdbx', { ...chachaArgon2id, keyFile: keyFiles['keyfile-binary.key'] });
await make('v40-keyfile-hex.kdbx', { ...chachaArgon2id, keyFile: keyFiles['keyfile-hex.key'] });
await make('v40-keyfile-only.kdbx', { ...chachaArgon2id, keyFile: keyFiles['keyfile-other.key'], noPassword: true });

// A title over the table's 30 characters.
await make('v40-long-title.kdbx', {
    version: 4, kdf: KdfId.Argon2id, cipher: CipherId.ChaCha20,
    extra: (db) => db.createEntry(db.getDefaultGroup()).fields.set('Title', 'A title of forty characters, too long..'),
});
