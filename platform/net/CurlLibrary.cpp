// libcurl's functions as the program calls them, each resolved from the library on first use
// (see CurlLibrary.h). Compiled on its own (no unity build): libcurl's type-checking macros must
// not rename the definitions below.
#define CURL_DISABLE_TYPECHECK
#include "CurlLibrary.h"

#include <curl/curl.h>

#include <QDebug>
#include <QFile>
#include <cstdarg>
#include <dlfcn.h>
#include <mutex>
#include <type_traits>

namespace {

// Every libcurl function the program calls; each is defined below with libcurl's own signature.
#define MORAVEL_CURL_FUNCTIONS(X)                                                                  \
    X(curl_global_init)                                                                            \
    X(curl_easy_init)                                                                              \
    X(curl_easy_setopt)                                                                            \
    X(curl_easy_perform)                                                                           \
    X(curl_easy_getinfo)                                                                           \
    X(curl_easy_reset)                                                                             \
    X(curl_easy_cleanup)                                                                           \
    X(curl_easy_strerror)                                                                          \
    X(curl_slist_append)                                                                           \
    X(curl_slist_free_all)                                                                         \
    X(curl_multi_init)                                                                             \
    X(curl_multi_add_handle)                                                                       \
    X(curl_multi_remove_handle)                                                                    \
    X(curl_multi_perform)                                                                          \
    X(curl_multi_poll)                                                                             \
    X(curl_multi_wakeup)                                                                           \
    X(curl_multi_fdset)                                                                            \
    X(curl_multi_info_read)                                                                        \
    X(curl_multi_cleanup)                                                                          \
    X(curl_share_init)                                                                             \
    X(curl_share_setopt)                                                                           \
    X(curl_share_cleanup)

// One pointer per listed function, typed by decltype of libcurl's own declaration, so each is
// called with exactly the declared signature; a default-made Api has all of them null, which is
// how every wrapper sees a failed load.
struct Api {
#define MORAVEL_CURL_SLOT(name) decltype(&::name) name = nullptr;
    MORAVEL_CURL_FUNCTIONS(MORAVEL_CURL_SLOT)
#undef MORAVEL_CURL_SLOT
};

// A function-local static, so setFileNameForTesting can change it before load() reads it; once
// api() has run, a change has no effect.
QString& fileName()
{
    // libcurl's ABI has kept this name since 2006; the functions below follow that ABI.
    static QString name = QStringLiteral("libcurl.so.4");
    return name;
}

// The reason and the handler are shared by all threads and are read and written only under the
// mutex.
struct Failure {
    std::mutex mutex;
    QString reason;
    std::function<void(const QString&)> handler;
};

Failure& failure()
{
    static Failure f;
    return f;
}

const QString kKeineUebertragung = QStringLiteral("libcurl konnte nicht geladen werden, es ist keine Übertragung möglich");

// Logs `detail` (the loader's English text) and tells whoever waits for the reason.
void failed(const QString& detail)
{
    // The log line carries the loader's detail; the stored reason and the handler get only the
    // fixed German text.
    qWarning().noquote() << kKeineUebertragung + QStringLiteral(": ") + detail;
    // The handler is copied out under the lock and called after the lock is released, so a handler
    // that calls loadFailure or setFailureHandler does not block on the same non-recursive mutex.
    std::function<void(const QString&)> handler;
    {
        Failure& f = failure();
        const std::lock_guard<std::mutex> lock(f.mutex);
        f.reason = kKeineUebertragung;
        handler = f.handler;
    }
    if (handler)
        handler(kKeineUebertragung);
}

Api load()
{
    const QByteArray file = QFile::encodeName(fileName());
    // RTLD_NOW binds every symbol at once, so a broken library fails here rather than at a later
    // call; RTLD_LOCAL keeps its symbols from resolving references of libraries loaded later.
    void* library = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        failed(QString::fromLocal8Bit(dlerror()));
        // An Api with every pointer null makes each wrapper return its failure value.
        return {};
    }
    Api api;
    // Every function is still looked up, but only the first missing name is reported.
    const char* missing = nullptr;
#define MORAVEL_CURL_RESOLVE(name)                                                                 \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));                        \
    if (!api.name && !missing)                                                                     \
        missing = #name;
    MORAVEL_CURL_FUNCTIONS(MORAVEL_CURL_RESOLVE)
#undef MORAVEL_CURL_RESOLVE
    if (missing) {
        failed(QStringLiteral("%1 hat keine Funktion %2").arg(fileName(), QString::fromLatin1(missing)));
        dlclose(library);
        return {};
    }
    return api; // the library stays loaded for the rest of the process
}

// Loaded on the first call into libcurl, from whichever thread makes it.
const Api& api()
{
    // A function-local static is initialised once even when threads race, so load runs once and a
    // failed load is never tried again.
    static const Api loaded = load();
    return loaded;
}

}

void CurlLibrary::setFileNameForTesting(const QString& name)
{
    fileName() = name;
}

QString CurlLibrary::loadFailure()
{
    Failure& f = failure();
    const std::lock_guard<std::mutex> lock(f.mutex);
    return f.reason;
}

void CurlLibrary::setFailureHandler(std::function<void(const QString& reason)> handler)
{
    QString reason;
    {
        Failure& f = failure();
        const std::lock_guard<std::mutex> lock(f.mutex);
        // The handler is stored even after a failure, then called at once, outside the lock, on
        // this thread with the stored reason.
        f.handler = handler;
        reason = f.reason;
    }
    if (handler && !reason.isEmpty())
        handler(reason);
}

void CurlLibrary::failForTesting(const QString& detail)
{
    if (!detail.isEmpty()) {
        failed(detail);
        return;
    }
    // An empty detail only clears the reason; the handler stays set and is not called.
    Failure& f = failure();
    const std::lock_guard<std::mutex> lock(f.mutex);
    f.reason.clear();
}

// libcurl's variadic setters take exactly one further argument, whose type the option's number
// says (as libcurl itself reads it): a long, a pointer (data or callback), or a curl_off_t.

CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...)
{
    const auto set = api().curl_easy_setopt;
    if (!set)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode rc;
    // The option number's range gives the argument type: below CURLOPTTYPE_OBJECTPOINT a long,
    // from CURLOPTTYPE_OFF_T up to CURLOPTTYPE_BLOB a curl_off_t, and everything else (object,
    // function, string, list and blob options) a pointer. va_arg must read the argument with its
    // passed type, or the behaviour is undefined.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = set(curl, option, va_arg(args, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        rc = set(curl, option, va_arg(args, curl_off_t));
    else
        rc = set(curl, option, va_arg(args, void*));
    va_end(args);
    return rc;
}

CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...)
{
    const auto get = api().curl_easy_getinfo;
    if (!get)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* target = va_arg(args, void*); // every kind of information is written through a pointer
    va_end(args);
    return get(curl, info, target);
}

CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...)
{
    const auto set = api().curl_share_setopt;
    if (!set)
        return CURLSHE_NOT_BUILT_IN;
    va_list args;
    va_start(args, option);
    CURLSHcode rc;
    // The other share options, the lock callbacks and their user data, take pointers.
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
        rc = set(share, option, va_arg(args, int)); // a curl_lock_data, passed as an int
    else
        rc = set(share, option, va_arg(args, void*));
    va_end(args);
    return rc;
}

// The others forward their arguments as they are; without the library they fail as libcurl
// fails a call it cannot make.
namespace {
// Slot points to an Api member; the function comes from the loaded Api and gets the arguments
// unchanged, or `failure` is returned. Result is deduced from `failure`, so each caller casts it
// to the exact return type, as in static_cast<CURL*>(nullptr).
template <auto Slot, typename Result, typename... Args>
Result forwardTo(Result failure, Args... args)
{
    const auto function = api().*Slot;
    if (!function)
        return failure;
    return function(args...);
}
// Without the library a void call does nothing.
template <auto Slot, typename... Args>
void forwardVoid(Args... args)
{
    if (const auto function = api().*Slot)
        function(args...);
}
}

// Without the library, easy calls return CURLE_FAILED_INIT, multi calls CURLM_BAD_HANDLE, share
// cleanup CURLSHE_INVALID, and the init calls a null handle.
CURLcode(curl_global_init)(long flags) { return forwardTo<&Api::curl_global_init>(CURLE_FAILED_INIT, flags); }
CURL*(curl_easy_init)() { return forwardTo<&Api::curl_easy_init>(static_cast<CURL*>(nullptr)); }
CURLcode(curl_easy_perform)(CURL* curl) { return forwardTo<&Api::curl_easy_perform>(CURLE_FAILED_INIT, curl); }
void(curl_easy_reset)(CURL* curl) { forwardVoid<&Api::curl_easy_reset>(curl); }
void(curl_easy_cleanup)(CURL* curl) { forwardVoid<&Api::curl_easy_cleanup>(curl); }
const char*(curl_easy_strerror)(CURLcode code)
{
    // A fixed text rather than null, so a caller can print it without checking.
    return forwardTo<&Api::curl_easy_strerror>(static_cast<const char*>("libcurl is not loaded"), code);
}
curl_slist*(curl_slist_append)(curl_slist* list, const char* text)
{
    // Without the library the result is null, as libcurl returns for a failed append, and the
    // given list is not passed on.
    return forwardTo<&Api::curl_slist_append>(static_cast<curl_slist*>(nullptr), list, text);
}
void(curl_slist_free_all)(curl_slist* list) { forwardVoid<&Api::curl_slist_free_all>(list); }
CURLM*(curl_multi_init)() { return forwardTo<&Api::curl_multi_init>(static_cast<CURLM*>(nullptr)); }
CURLMcode(curl_multi_add_handle)(CURLM* multi, CURL* curl)
{
    return forwardTo<&Api::curl_multi_add_handle>(CURLM_BAD_HANDLE, multi, curl);
}
CURLMcode(curl_multi_remove_handle)(CURLM* multi, CURL* curl)
{
    return forwardTo<&Api::curl_multi_remove_handle>(CURLM_BAD_HANDLE, multi, curl);
}
CURLMcode(curl_multi_perform)(CURLM* multi, int* running)
{
    return forwardTo<&Api::curl_multi_perform>(CURLM_BAD_HANDLE, multi, running);
}
CURLMcode(curl_multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs, int* ready)
{
    return forwardTo<&Api::curl_multi_poll>(CURLM_BAD_HANDLE, multi, extra, extraCount, timeoutMs, ready);
}
CURLMcode(curl_multi_wakeup)(CURLM* multi) { return forwardTo<&Api::curl_multi_wakeup>(CURLM_BAD_HANDLE, multi); }
CURLMcode(curl_multi_fdset)(CURLM* multi, fd_set* read, fd_set* write, fd_set* except, int* maxFd)
{
    return forwardTo<&Api::curl_multi_fdset>(CURLM_BAD_HANDLE, multi, read, write, except, maxFd);
}
// A null result is what libcurl returns when no message is left.
CURLMsg*(curl_multi_info_read)(CURLM* multi, int* left)
{
    return forwardTo<&Api::curl_multi_info_read>(static_cast<CURLMsg*>(nullptr), multi, left);
}
CURLMcode(curl_multi_cleanup)(CURLM* multi) { return forwardTo<&Api::curl_multi_cleanup>(CURLM_BAD_HANDLE, multi); }
CURLSH*(curl_share_init)() { return forwardTo<&Api::curl_share_init>(static_cast<CURLSH*>(nullptr)); }
CURLSHcode(curl_share_cleanup)(CURLSH* share) { return forwardTo<&Api::curl_share_cleanup>(CURLSHE_INVALID, share); }
