/*
 * Sends one SQL statement per HTTPS POST as a JSON object and turns the JSON answer into columns
 * and a flat row-major cell list. run() connects first when needed, taking host, credentials and
 * path from the installation settings when no server was set. connect() proves the target with a
 * cheap Open statement; m_connected then spares that check until a setting change, or a failure
 * other than a refused statement, calls disconnect(). send() maps transport failures and HTTP
 * statuses to RemoteError kinds, and decodeAnswer() inflates the answer and repairs bad UTF-8 and
 * unescaped control characters before parsing.
 */
#include "RemoteConnection.h"

#include "platform/core/InstallSettings.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <QDebug>

#include <cmath>

using nlohmann::json;

namespace {

// The inflated answer has the same cap as the answer on the wire; guards against a deflate bomb.
QByteArray inflateBody(const QByteArray& in, bool raw, qsizetype MaxInflatedSize)
{
    // MAX_WBITS + 32 lets zlib detect a zlib or gzip header by itself; a negative window size
    // reads a bare deflate stream without a header.
    z_stream zs{};
    // HTTP "deflate" is the zlib format; some servers send the bare deflate stream.
    if (inflateInit2(&zs, raw ? -MAX_WBITS : MAX_WBITS + 32) != Z_OK)
        throw RemoteError(RemoteError::Kind::Protocol, QStringLiteral("Die gepackte Antwort des Servers ließ sich nicht entpacken"));
    QByteArray out;
    // Starts at four times the packed size, but at least 4096 bytes: a 10 KB answer gets 40 KB,
    // then doubles as needed.
    out.resize(std::max<qsizetype>(in.size() * 4, 4096));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // The buffer is full, so it grows, or the answer is refused once the buffer already has
        // the cap's size.
        if (zs.total_out >= static_cast<uLong>(out.size())) {
            if (out.size() >= MaxInflatedSize) {
                inflateEnd(&zs);
                // This message must keep beginning with "Die Antwort" and the others here must
                // not: decodeAnswer tells a refused size from a broken stream by that prefix.
                throw RemoteError(RemoteError::Kind::Protocol,
                                  QStringLiteral("Die Antwort des Servers ist entpackt größer als %1 MB und wurde nicht angenommen")
                                      .arg(MaxInflatedSize / (1024 * 1024)));
            }
            // Doubling is capped: with the 64 MB default, a 40 MB buffer grows to 64 MB, not 80
            // MB.
            out.resize(std::min(out.size() * 2, MaxInflatedSize));
        }
        // next_out is set again from total_out each round because resize may move the buffer.
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
        zs.avail_out = static_cast<uInt>(out.size() - static_cast<qsizetype>(zs.total_out));
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw RemoteError(RemoteError::Kind::Protocol, QStringLiteral("Die gepackte Antwort des Servers ist beschädigt"));
        }
        // All input is used and there is room left, yet the stream has not ended: the data was cut
        // off, which is reported as incomplete rather than corrupt.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            inflateEnd(&zs);
            throw RemoteError(RemoteError::Kind::Protocol, QStringLiteral("Die gepackte Antwort des Servers ist unvollständig"));
        }
    }
    // Shrinks to the bytes actually written.
    out.resize(static_cast<qsizetype>(zs.total_out));
    inflateEnd(&zs);
    return out;
}

json paramValue(const RemoteParam& p)
{
    // A null QVariant is sent as JSON null whatever the declared type.
    if (p.value.isNull() || p.type == RemoteType::Null)
        return nullptr;
    switch (p.type) {
    case RemoteType::Int:
    case RemoteType::Int64: return static_cast<std::int64_t>(p.value.toLongLong());
    case RemoteType::Float: {
        const double d = p.value.toDouble();
        // JSON has no NaN or infinity, so such a value is sent as null.
        return std::isfinite(d) ? json(d) : json(nullptr);
    }
    case RemoteType::Bool: return p.value.toBool();
    // Binary values travel as Base64 text; cellValue decodes Blob columns the same way.
    case RemoteType::Blob: return p.value.toByteArray().toBase64().toStdString();
    default: return p.value.toString().toStdString();
    }
}

QVariant cellValue(const json& v, RemoteType type)
{
    // The JSON kind decides the value. The column type only matters for strings, where a Blob
    // column's text is Base64-decoded.
    switch (v.type()) {
    case json::value_t::null: return QVariant();
    case json::value_t::boolean: return QVariant(v.get<bool>());
    case json::value_t::number_integer: return QVariant(static_cast<qlonglong>(v.get<std::int64_t>()));
    case json::value_t::number_unsigned: return QVariant(static_cast<qlonglong>(v.get<std::uint64_t>()));
    case json::value_t::number_float: return QVariant(v.get<double>());
    case json::value_t::string: {
        const std::string& s = v.get_ref<const std::string&>();
        if (type == RemoteType::Blob)
            return QVariant(QByteArray::fromBase64(QByteArray::fromRawData(s.data(), static_cast<qsizetype>(s.size()))));
        return QVariant(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    }
    // Arrays and objects in a cell are refused as a protocol error.
    default: throw RemoteError(RemoteError::Kind::Protocol, QStringLiteral("Eine Zeile der Antwort des Servers enthält einen unerwarteten Wert"));
    }
}

// The JSON text with every control character inside a string written as its \u escape.
QByteArray escapeControlsInStrings(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    bool inString = false;
    bool escaped = false;
    for (const char c : in) {
        const auto u = static_cast<unsigned char>(c);
        if (inString && !escaped && u < 0x20) {
            out += QByteArray("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0');
            continue;
        }
        out += c;
        // A backslash escapes the next character, so an escaped quote does not end the string.
        if (escaped)
            escaped = false;
        else if (inString && c == '\\')
            escaped = true;
        else if (c == '"')
            inString = !inString;
    }
    return out;
}

QString serverMessage(const QByteArray& body)
{
    // With exceptions off, text that is not JSON parses to a discarded value, so an HTML error
    // page gives an empty message.
    const json doc = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (doc.is_object() && doc.contains("error") && doc["error"].is_string())
        return QString::fromStdString(doc["error"].get<std::string>());
    return QString();
}

}

RemoteConnection::RemoteConnection() : m_http(std::make_unique<HttpClient>())
{
    // Defaults are 60000 ms per request and 10000 ms to connect when the settings lack them.
    setTimeoutsMs(InstallSettings::integer(QStringLiteral("Remote"), QStringLiteral("TimeoutMs"), 60000),
                  InstallSettings::integer(QStringLiteral("Remote"), QStringLiteral("ConnectTimeoutMs"), 10000));
}

RemoteConnection::~RemoteConnection() = default;

void RemoteConnection::setServer(const QString& host, const QString& path)
{
    // A changed target drops the proven connection, so the next run checks it again through
    // connect().
    if (host != m_host || path != m_path)
        disconnect();
    m_host = host;
    m_path = path;
}

void RemoteConnection::setCredentials(const QString& user, const QString& password)
{
    if (user != m_user || password != m_password)
        disconnect();
    m_user = user;
    m_password = password;
    // Passed to the HTTP client even when unchanged, so the client holds the current credentials.
    m_http->setBasicAuth(user, password);
}

void RemoteConnection::setTimeoutsMs(long request, long connect)
{
    m_http->setTimeoutMs(request);
    m_http->setConnectTimeoutMs(connect);
}

long RemoteConnection::requestTimeoutMs() const
{
    return m_http->timeoutMs();
}

long RemoteConnection::connectTimeoutMs() const
{
    return m_http->connectTimeoutMs();
}

void RemoteConnection::connect()
{
    if (m_connected)
        return;
    try {
        // Any failure throws here, before m_connected is set.
        send(QStringLiteral("select 1 as ok"), {}, Mode::Open);
        m_connected = true;
        m_lastError.reset();
    } catch (const RemoteError& e) {
        // The error is kept for lastError() and the HTTP connection is closed before the error is
        // rethrown.
        m_lastError = e;
        disconnect();
        throw;
    }
}

void RemoteConnection::disconnect()
{
    m_connected = false;
    m_http->closeConnection();
}

bool RemoteConnection::connectFromSettings()
{
    if (m_connected)
        return true;
    const QString host = InstallSettings::text(QStringLiteral("Remote"), QStringLiteral("Host"));
    const QString user = InstallSettings::text(QStringLiteral("Remote"), QStringLiteral("User"));
    const QString password = InstallSettings::text(QStringLiteral("Remote"), QStringLiteral("Password"));
    const QString paths[] = {
        InstallSettings::text(QStringLiteral("Remote"), QStringLiteral("Path"), QString::fromLatin1(PrimaryPath)),
        InstallSettings::text(QStringLiteral("Remote"), QStringLiteral("FallbackPath"), QString::fromLatin1(FallbackPath)),
    };
    // Without a host nothing is tried; the method returns false instead of throwing, and
    // lastError() tells why.
    if (host.isEmpty()) {
        m_lastError = RemoteError(RemoteError::Kind::Connection, QStringLiteral("no remote host configured"));
        return false;
    }
    // The primary path, then the fallback, each with the same host and credentials; setServer
    // drops the connection when the path changes.
    for (const QString& path : paths) {
        setServer(host, path);
        setCredentials(user, password);
        try {
            connect();
            return true;
        } catch (const RemoteError& e) {
            // lastError keeps the reason; try the next path only when this one answered.
            if (e.kind() == RemoteError::Kind::Connection || e.kind() == RemoteError::Kind::Tls)
                return false;
        }
    }
    return false;
}

RemoteResult RemoteConnection::run(const QString& sql, const std::vector<RemoteParam>& params, Mode mode)
{
    // A connection never pointed at a server takes the installation's.
    if (!m_connected && m_host.isEmpty()) {
        // connectFromSettings does not throw, so the error it stored is thrown here.
        if (!connectFromSettings())
            throw *m_lastError;
    }
    // Does nothing once connected; otherwise it checks the set server before the real statement.
    connect();
    try {
        return send(sql, params, mode);
    } catch (const RemoteError& e) {
        // A statement the server refused leaves the connection usable; anything else does not.
        if (e.kind() != RemoteError::Kind::Server)
            disconnect();
        // Kept even for refused statements, which leave m_connected as it was.
        m_lastError = e;
        throw;
    }
}

RemoteResult RemoteConnection::send(const QString& sql, const std::vector<RemoteParam>& params, Mode mode)
{
    if (m_host.isEmpty())
        throw RemoteError(RemoteError::Kind::Connection, QStringLiteral("no remote host configured"));
    // Compressed answers are only asked for when compression is on; decodeAnswer still handles
    // whatever Content-Encoding comes back.
    HttpHeaders headers{{"Content-Type", "application/json"}};
    if (m_compression)
        headers.push_back({"Accept-Encoding", "deflate"});
    const HttpResponse r = m_http->post(HttpClient::httpsUrl(m_host, m_path), encodeRequest(sql, params, mode), headers);
    // TLS problems keep their own kind, and an answer over the size limit counts as a protocol
    // error. Every other transport failure is a connection error, which makes run() disconnect.
    switch (r.failure) {
    case HttpResponse::Failure::Ok: break;
    case HttpResponse::Failure::Tls: throw RemoteError(RemoteError::Kind::Tls, r.error);
    case HttpResponse::Failure::TooLarge: throw RemoteError(RemoteError::Kind::Protocol, r.error);
    default: throw RemoteError(RemoteError::Kind::Connection, r.error);
    }
    // 401 is an authentication failure, carrying the server's message when it sent one.
    if (r.status == 401)
        throw RemoteError(RemoteError::Kind::Authentication, serverMessage(r.body), r.status);
    // Outside 2xx, an error object from the service makes a Server error, which run() treats as a
    // refused statement and keeps the connection.
    if (r.status < 200 || r.status >= 300) {
        QString message = serverMessage(r.body);
        // An answer without our error object (a plain 404 page of another server) is not the protocol.
        if (message.isEmpty())
            throw RemoteError(RemoteError::Kind::Protocol, QStringLiteral("Der Server antwortete mit dem HTTP-Status %1").arg(r.status), r.status);
        throw RemoteError(RemoteError::Kind::Server, message, r.status);
    }
    // The answer's size cap on the wire is also the cap for the inflated answer.
    return decodeAnswer(r.body, r.header("Content-Encoding"), m_http->maxAnswerBytes());
}

QByteArray RemoteConnection::encodeRequest(const QString& sql, const std::vector<RemoteParam>& params, Mode mode)
{
    json doc;
    // QString::toStdString yields UTF-8.
    doc["sql"] = sql.toStdString();
    json list = json::array();
    for (const auto& p : params)
        list.push_back({{"name", p.name.toStdString()}, {"type", RemoteTypes::name(p.type)}, {"value", paramValue(p)}});
    doc["params"] = std::move(list);
    doc["mode"] = mode == Mode::Open ? "open" : "execute";
    // Indent -1 writes compact JSON; the replace handler turns invalid UTF-8 into U+FFFD instead
    // of throwing.
    return QByteArray::fromStdString(doc.dump(-1, ' ', false, json::error_handler_t::replace));
}

RemoteResult RemoteConnection::decodeAnswer(const QByteArray& rawBody, const QByteArray& contentEncoding, qint64 maxBytes)
{
    QByteArray inflated;
    const QByteArray* body = &rawBody;
    // The header is compared trimmed and lowercased, so " GZip " counts as gzip.
    const QByteArray enc = contentEncoding.trimmed().toLower();
    // Both encodings go through the auto-detecting reader. Only deflate, which some servers send
    // without its zlib header, gets a raw retry.
    if (enc == "deflate" || enc == "gzip") {
        try {
            inflated = inflateBody(rawBody, false, maxBytes);
        } catch (const RemoteError& e) {
            // Only a stream of the other format is worth a second try, not one that grew too large.
            if (enc != "deflate" || e.message().startsWith(QLatin1String("Die Antwort")))
                throw;
            inflated = inflateBody(rawBody, true, maxBytes);
        }
        body = &inflated;
    } else if (!enc.isEmpty() && enc != "identity") {
        throw RemoteError(RemoteError::Kind::Protocol, QStringLiteral("Die Antwort des Servers ist auf unbekannte Art gepackt"));
    }

    // One bad text must not cost the whole answer (and with it a table): bytes that are no UTF-8
    // become U+FFFD, as every UTF-8 decoder replaces them, and a control character a server left
    // unescaped in a text is escaped, so the rows around it are read as sent.
    QByteArray repaired;
    if (!QByteArrayView(*body).isValidUtf8()) {
        // QString::fromUtf8 replaces each invalid sequence with U+FFFD, so encoding it again gives
        // valid UTF-8 with the rest of the text unchanged.
        repaired = QString::fromUtf8(*body).toUtf8();
        body = &repaired;
        qWarning().noquote() << QStringLiteral("Die Antwort des Servers enthielt Bytes, die kein UTF-8 sind; sie wurden durch "
                                               "das Ersatzzeichen U+FFFD ersetzt.");
    }
    // With exceptions off, a failed parse yields a discarded value rather than a throw.
    json doc = json::parse(body->constBegin(), body->constEnd(), nullptr, false);
    if (doc.is_discarded()) {
        const QByteArray escaped = escapeControlsInStrings(*body);
        // A second parse is only tried when escaping changed something; otherwise doc stays
        // discarded and is refused below as not an object.
        if (escaped != *body) {
            doc = json::parse(escaped.constBegin(), escaped.constEnd(), nullptr, false);
            if (!doc.is_discarded())
                qWarning().noquote() << QStringLiteral("Die Antwort des Servers enthielt Steuerzeichen in Texten, die nicht maskiert "
                                                       "waren; sie wurden übernommen.");
        }
    }
    if (!doc.is_object())
        throw RemoteError(RemoteError::Kind::Protocol, QStringLiteral("Die Antwort des Servers ist kein JSON-Objekt"));
    RemoteResult result;
    // A json::exception from at() or get() on a malformed column or row becomes a protocol
    // RemoteError; RemoteErrors thrown inside pass through unchanged.
    try {
        // A column without "name" throws; a missing "type" counts as text.
        if (auto it = doc.find("columns"); it != doc.end()) {
            for (const auto& c : *it)
                result.columns.push_back({QString::fromStdString(c.at("name").get<std::string>()),
                                          RemoteTypes::fromName(QString::fromStdString(c.value("type", std::string("text"))))});
        }
        if (auto it = doc.find("rows"); it != doc.end()) {
            if (!it->is_array())
                throw RemoteError(RemoteError::Kind::Protocol, QStringLiteral("Die Zeilen der Antwort des Servers sind keine Liste"));
            // Each row must have exactly as many values as there are columns, which keeps cells
            // row-major: with 2 columns, row 1 column 0 is cell 2.
            const size_t width = result.columns.size();
            result.cells.reserve(it->size() * width);
            for (const auto& row : *it) {
                if (!row.is_array() || row.size() != width)
                    throw RemoteError(RemoteError::Kind::Protocol, QStringLiteral("Eine Zeile der Antwort des Servers hat nicht so viele Werte wie Spalten"));
                for (size_t i = 0; i < width; ++i)
                    result.cells.push_back(cellValue(row[i], result.columns[i].type));
                ++result.rowCount;
            }
        }
        // rowsAffected stays 0 when the key is absent or not a number.
        if (auto it = doc.find("rowsAffected"); it != doc.end() && it->is_number())
            result.rowsAffected = it->get<qint64>();
    } catch (const json::exception& e) {
        throw RemoteError(RemoteError::Kind::Protocol, QStringLiteral("Die Antwort des Servers ist fehlerhaft (%1)").arg(QString::fromUtf8(e.what())));
    }
    return result;
}
