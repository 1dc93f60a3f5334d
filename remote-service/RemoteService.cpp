/*
 * Runs an HTTPS service that executes SQL sent as JSON against m_db, with an optional second HTTPS
 * endpoint for control requests. A protocol request goes through these steps: check that its path
 * is enabled, compare the Basic credentials by SHA-256 digest, parse the body, look up queued
 * faults, execute, write a journal entry, and answer, deflated when the client accepts it. The
 * control endpoint resets the database, reads the journal, queues faults, switches the enabled
 * paths and extends the legacy lookup map. m_stateMutex guards the paths, faults, journal, journal
 * limit and legacy map, which handler threads of both servers touch. start() must return before
 * requests are sent; stop() joins both listener threads, and the destructor calls it.
 */
#include "RemoteService.h"

#include "SqlDialect.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

using nlohmann::json;

namespace {

std::vector<unsigned char> sha256(const std::string& s)
{
    std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), out.data(), &n, EVP_sha256(), nullptr);
    out.resize(n);
    return out;
}

// Compares digests, so neither the content nor the length of the secret shows in the timing.
bool sameSecret(const std::vector<unsigned char>& expected, const std::string& given)
{
    const auto h = sha256(given);
    return h.size() == expected.size() && CRYPTO_memcmp(h.data(), expected.data(), h.size()) == 0;
}

using SqlDialect::lower;

// Each 4 input characters give 3 bytes, with one spare group. Invalid input makes EVP_DecodeBlock
// return -1 and the result empty, which then fails the credential check.
std::string base64Decode(const std::string& in)
{
    std::string out((in.size() / 4 + 1) * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0)
        return std::string();
    // For example "YQ==" decodes with n = 3; two '=' reduce it to 1 byte, and "YWI=" gives 2.
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as data.
    if (!in.empty() && in.back() == '=')
        --len;
    if (in.size() > 1 && in[in.size() - 2] == '=')
        --len;
    out.resize(len);
    return out;
}

void sendJson(httplib::Response& res, int status, const json& body, bool deflate)
{
    res.status = status;
    // The replace handler turns invalid UTF-8 in strings into replacement characters instead of
    // throwing.
    std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    // Bodies of 512 bytes or less stay plain. compress2 at level 1 writes a zlib stream, which is
    // what HTTP "deflate" carries; if compression fails, the plain text is sent.
    if (deflate && text.size() > 512) {
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        std::string packed(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), 1) == Z_OK) {
            packed.resize(size);
            res.set_header("Content-Encoding", "deflate");
            res.set_content(packed, "application/json");
            return;
        }
    }
    res.set_content(text, "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& message)
{
    // Error bodies are always {"error": message} and never compressed.
    sendJson(res, status, json{{"error", message}}, false);
}

// An answer whose announced length never arrives: the client sees the connection drop.
void dropConnection(httplib::Response& res)
{
    res.status = 200;
    // The provider returns false at its first call, so none of the 1024 announced bytes are sent.
    res.set_content_provider(
        1024, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
}

bool acceptsDeflate(const httplib::Request& req)
{
    // A lowercased substring test, so "gzip, Deflate" also counts.
    return lower(req.get_header_value("Accept-Encoding")).find("deflate") != std::string::npos;
}

}

struct RemoteService::Impl {
    std::unique_ptr<httplib::SSLServer> api;
    std::unique_ptr<httplib::SSLServer> admin;
    std::thread apiThread;
    std::thread adminThread;
};

// Only digests are kept. The credential digest covers "user:password", the form a decoded Basic
// header takes. Empty token or access key are hashed as well; start and the legacy handler reject
// those separately.
RemoteService::RemoteService(ServiceConfig config) : m_config(std::move(config)), m_impl(std::make_unique<Impl>())
{
    m_paths = m_config.paths;
    m_credentialHash = sha256(m_config.user + ":" + m_config.password);
    m_tokenHash = sha256(m_config.adminToken);
    m_accessKeyHash = sha256(m_config.legacyAccessKey);
}

RemoteService::~RemoteService()
{
    stop();
}

// Parsing does not throw; an unreadable file gives a discarded value that fails the object check.
// Members whose values are not strings are skipped.
std::map<std::string, std::string> RemoteService::loadLegacyMap(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    const json doc = json::parse(in, nullptr, false);
    if (!doc.is_object())
        throw std::runtime_error(path + " is not a JSON object");
    std::map<std::string, std::string> out;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.value().is_string())
            out[it.key()] = it.value().get<std::string>();
    }
    return out;
}

bool RemoteService::credentialsMatch(const std::string& authorization) const
{
    static const std::string prefix = "Basic ";
    // The scheme is matched without case ("BASIC " works), and something must follow it. The
    // decoded payload must equal "user:password" byte for byte.
    if (authorization.size() <= prefix.size() || lower(authorization.substr(0, prefix.size())) != "basic ")
        return false;
    return sameSecret(m_credentialHash, base64Decode(authorization.substr(prefix.size())));
}

void RemoteService::start()
{
    // Configuration is checked before the database opens, and the database opens before any port
    // listens, so the first request finds it open.
    if (m_config.certFile.empty() || m_config.keyFile.empty())
        throw std::runtime_error("the service needs a certificate and its key");
    if (m_config.user.empty() || m_config.password.empty())
        throw std::runtime_error("the service needs a user and a password");
    m_db.open(m_config.dbPath);

    auto& api = m_impl->api;
    api = std::make_unique<httplib::SSLServer>(m_config.certFile.c_str(), m_config.keyFile.c_str());
    if (!api->is_valid())
        throw std::runtime_error("certificate or key cannot be used");
    api->set_tcp_nodelay(true); // headers and body go out in separate writes
    api->set_keep_alive_max_count(1000000);
    api->set_keep_alive_timeout(m_config.keepAliveSeconds);
    api->set_payload_max_length(64 * 1024 * 1024);
    api->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendError(res, 500, "Interner Fehler des Dienstes");
    });
    // This fills a body only when no handler has written one, so a 404 for an unregistered path
    // still comes back as JSON.
    api->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            sendError(res, res.status, res.status == 404 ? "Nicht gefunden" : "Ungültige Anfrage");
    });

    auto protocol = [this](const httplib::Request& req, httplib::Response& res) {
        {
            // The path check takes the lock because the control route "paths" can replace m_paths
            // at any time. It also runs before authentication, so a disabled path answers 404
            // without credentials.
            std::lock_guard<std::mutex> lock(m_stateMutex);
            if (!m_paths.count(req.path)) {
                sendError(res, 404, "Pfad nicht verfügbar");
                return;
            }
        }
        if (!credentialsMatch(req.get_header_value("Authorization"))) {
            res.set_header("WWW-Authenticate", "Basic realm=\"moravel\"");
            sendError(res, 401, "Benutzername oder Kennwort des Dienstes falsch");
            return;
        }
        // A parse error gives a discarded value, which is not an object and so gets 400. The whole
        // request goes to execute; "params" and "mode" are read here only for the journal.
        const json request = json::parse(req.body, nullptr, false);
        if (!request.is_object() || !request.contains("sql") || !request["sql"].is_string()) {
            sendError(res, 400, "Anfrage ist nicht im erwarteten Format");
            return;
        }
        const std::string sql = request["sql"].get<std::string>();
        ++m_requests;
        // Only the admin endpoint reads the journal; without it nothing is kept.
        const bool journaling = m_config.adminPort >= 0;
        json entry;
        if (journaling)
            entry = json{{"sql", sql}, {"params", request.value("params", json::array())},
                         {"mode", request.value("mode", std::string("open"))}, {"path", req.path}};

        std::optional<Fault> fault;
        {
            // The first queued fault whose lowercased match text occurs in the lowercased SQL is
            // counted down, and an empty match fits every statement. It fires and is removed when
            // its count reaches 0. Only one fault is counted per request, so a matching fault
            // earlier in the list shadows later ones: with nth 3, the third matching statement
            // fires.
            std::lock_guard<std::mutex> lock(m_stateMutex);
            const std::string text = lower(sql);
            for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
                if (!it->match.empty() && text.find(it->match) == std::string::npos)
                    continue;
                if (--it->remaining <= 0) {
                    fault = *it;
                    m_faults.erase(it);
                }
                break;
            }
        }
        // Status 0 in the journal marks a dropped connection. The lambda takes the lock itself,
        // because the fault lookup above has already released it.
        auto journal = [&](int status, const std::string& note) {
            if (!journaling)
                return;
            entry["status"] = status;
            if (!note.empty())
                entry["note"] = note;
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_journal.push_back(entry);
            cutJournal();
        };
        // A "fail" fault answers with its status and message, and the statement never runs.
        if (fault && fault->action == "fail") {
            journal(fault->status, "fault");
            sendError(res, fault->status, fault->message);
            return;
        }
        if (fault && fault->action == "drop" && fault->when == "before") {
            journal(0, "dropped before");
            dropConnection(res);
            return;
        }
        try {
            json answer = m_db.execute(request);
            // A fault still set here is a drop whose "when" is not "before", so the statement has
            // run and only its answer is lost.
            if (fault) {
                journal(0, "dropped after");
                dropConnection(res);
                return;
            }
            journal(200, "");
            sendJson(res, 200, answer, acceptsDeflate(req));
        } catch (const ServiceError& e) {
            journal(e.status, e.what());
            sendError(res, e.status, e.what());
        }
    };
    // Every configured path gets the same handler; the check at its start turns away paths that
    // are currently disabled.
    for (const auto& p : m_config.paths)
        api->Post(p, protocol);

    api->Get(LegacyPath, [this](const httplib::Request& req, httplib::Response& res) {
        // An empty configured access key refuses every request. The lookup takes the lock because
        // the control route "legacy" adds entries, and the answer travels in the "svalue" header
        // with an empty body.
        if (m_config.legacyAccessKey.empty() || !sameSecret(m_accessKeyHash, req.get_header_value("Zugriffskey"))) {
            sendError(res, 403, "Zugriffskey falsch");
            return;
        }
        const std::string value = req.get_header_value("svalue");
        std::lock_guard<std::mutex> lock(m_stateMutex);
        const auto it = m_config.legacyMap.find(value);
        if (it == m_config.legacyMap.end()) {
            sendError(res, 404, "Wert unbekannt");
            return;
        }
        res.set_header("svalue", it->second);
        res.set_content("", "text/plain");
    });

    // With port 0 the system picks a free port, and m_port records it. Both branches leave m_port
    // at -1 or less when binding fails.
    if (m_config.port == 0)
        m_port = api->bind_to_any_port(m_config.listenHost.c_str());
    else
        m_port = api->bind_to_port(m_config.listenHost.c_str(), m_config.port) ? m_config.port : -1;
    if (m_port <= 0)
        throw std::runtime_error("cannot listen on " + m_config.listenHost + ":" + std::to_string(m_config.port));
    // Binding happens before the thread starts, so binding errors are thrown here in the caller's
    // thread.
    m_impl->apiThread = std::thread([this] { m_impl->api->listen_after_bind(); });

    // A negative adminPort turns off both the control endpoint and the journal.
    if (m_config.adminPort >= 0) {
        if (m_config.adminToken.empty())
            throw std::runtime_error("the admin endpoint needs a token");
        auto& admin = m_impl->admin;
        admin = std::make_unique<httplib::SSLServer>(m_config.certFile.c_str(), m_config.keyFile.c_str());
        admin->set_payload_max_length(64 * 1024 * 1024);
        admin->set_keep_alive_timeout(1);
        // Unlike the protocol server, this one reports the exception's own message.
        admin->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "Interner Fehler";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            sendError(res, 500, what);
        });
        // The token is compared by digest. An empty body counts as {}, and the route is the regex
        // group: "/admin/journal/clear" gives "journal/clear".
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            if (!sameSecret(m_tokenHash, req.get_header_value(AdminTokenHeader))) {
                sendError(res, 401, "Admin-Token falsch");
                return;
            }
            const json body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
            if (body.is_discarded()) {
                sendError(res, 400, "Anfrage ist kein JSON");
                return;
            }
            try {
                sendJson(res, 200, handleAdmin(req.matches[1].str(), body), false);
            } catch (const ServiceError& e) {
                sendError(res, e.status, e.what());
            }
        };
        admin->Post(R"(/admin/([a-z/]+))", handler);
        admin->Get(R"(/admin/([a-z/]+))", handler);
        // The admin endpoint stays on loopback, whatever the service binds to.
        m_adminPort = m_config.adminPort == 0 ? admin->bind_to_any_port(m_config.adminHost.c_str())
                                              : (admin->bind_to_port(m_config.adminHost.c_str(), m_config.adminPort)
                                                     ? m_config.adminPort
                                                     : -1);
        if (m_adminPort <= 0)
            throw std::runtime_error("cannot listen for admin requests");
        m_impl->adminThread = std::thread([this] { m_impl->admin->listen_after_bind(); });
    }
    // Running means accepting: callers may connect as soon as start() returns.
    while (!m_impl->api->is_running() || (m_impl->admin && !m_impl->admin->is_running()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Each server is checked before use and reset after its thread joins, so stop() can run after a
// start() that threw partway, or a second time from the destructor.
void RemoteService::stop()
{
    if (m_impl->api) {
        m_impl->api->stop();
        if (m_impl->apiThread.joinable())
            m_impl->apiThread.join();
        m_impl->api.reset();
    }
    if (m_impl->admin) {
        m_impl->admin->stop();
        if (m_impl->adminThread.joinable())
            m_impl->adminThread.join();
        m_impl->admin.reset();
    }
}

// Callers must hold m_stateMutex. A limit of 0 acts as 1, and the oldest entries go first and are
// counted: with limit 3 and 5 entries, 2 are dropped.
void RemoteService::cutJournal()
{
    while (m_journal.size() > std::max<std::size_t>(1, m_config.journalLimit)) {
        m_journal.pop_front();
        ++m_journalDropped;
    }
}

void RemoteService::setJournalLimit(std::size_t limit)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_config.journalLimit = limit;
    cutJournal();
}

// Dispatches on the route, and unknown routes give 404. Database calls run without m_stateMutex;
// only the shared state is locked.
json RemoteService::handleAdmin(const std::string& route, const json& body)
{
    if (route == "reset") {
        // The default seed "none" resets with an empty SQL text, "demo" uses the configured seed,
        // "sql" uses the body's SQL, and any other value gives 400.
        const std::string seed = body.value("seed", std::string("none"));
        std::string sql;
        if (seed == "demo")
            sql = m_config.demoSeedSql;
        else if (seed == "sql")
            sql = body.value("sql", std::string());
        else if (seed != "none")
            throw ServiceError(400, "seed: demo, sql or none");
        try {
            m_db.reset(sql);
        } catch (const std::runtime_error& e) {
            // A failing seed answers 400 and skips the clearing below, so the journal, faults and
            // paths stay as they were.
            throw ServiceError(400, std::string("Seed fehlgeschlagen: ") + e.what());
        }
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_journal.clear();
        m_journalDropped = 0;
        m_faults.clear();
        // Reset also re-enables every configured path.
        m_paths = m_config.paths;
        return json{{"ok", true}};
    }
    if (route == "sql")
        return m_db.adminQuery(body.value("sql", std::string()));
    if (route == "journal") {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        return json{{"statements", m_journal}, {"dropped", m_journalDropped}};
    }
    if (route == "journal/clear") {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_journal.clear();
        m_journalDropped = 0;
        return json{{"ok", true}};
    }
    if (route == "fault") {
        Fault f;
        f.match = lower(body.value("match", std::string()));
        // nth values below 1 become 1. "when" is not checked, so for a drop any value other than
        // "before" means after execution.
        f.remaining = std::max(1, body.value("nth", 1));
        f.action = body.value("action", std::string("fail"));
        f.when = body.value("when", std::string("before"));
        f.status = body.value("status", 500);
        // Without "message", the message keeps Fault's default.
        f.message = body.value("message", f.message);
        if (f.action != "fail" && f.action != "drop")
            throw ServiceError(400, "action: fail or drop");
        if (f.status < 400 || f.status > 599)
            throw ServiceError(400, "status: 400 to 599");
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_faults.push_back(f);
        return json{{"ok", true}};
    }
    if (route == "faults/clear") {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_faults.clear();
        return json{{"ok", true}};
    }
    if (route == "paths") {
        std::set<std::string> enabled;
        // The whole set is replaced. A missing "enabled" gives an empty set, which disables every
        // protocol path; entries that are not strings are ignored.
        for (const auto& p : body.value("enabled", json::array()))
            if (p.is_string())
                enabled.insert(p.get<std::string>());
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_paths = enabled;
        return json{{"ok", true}};
    }
    if (route == "fill")
        return json{{"rows", m_db.fill(body.value("table", std::string()), body.value("count", 0), body.value("first", 1),
                                       body.value("tenant", 1), body.value("values", json::object()))}};
    if (route == "backoffice")
        return json{{"renumbered", m_db.runBackOffice()}};
    if (route == "legacy") {
        const json map = body.value("map", json::object());
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Entries are added or overwritten, never removed; values that are not strings are
        // skipped.
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it.value().is_string())
                m_config.legacyMap[it.key()] = it.value().get<std::string>();
        return json{{"ok", true}};
    }
    throw ServiceError(404, "Unbekannte Admin-Anfrage");
}
