/*
 * Makes the tasks that load URLs, keeps the unfinished ones in a list and, for a session with an
 * identifier, mirrors its downloads as records on disk. A factory draws an identifier, builds the
 * task around its request and passes it to adopt(), which lists it or, after invalidation, gives
 * it a start error. A task that completes reports back and leaves the list; when an invalidated
 * session's list is empty, the delegate gets its last call. Download records are written when a
 * task is made, when its response comes and before its file is delivered, and create() rebuilds
 * the list from them. The members have no lock, so calls on one session must not overlap.
 */
#include "platform/net/URLSession.h"

#include "platform/foundation/PropertyList.h"
#include "platform/net/BackgroundTaskStore.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/runloop/RunLoop.h"

#include <openssl/rand.h>

#include <fmt/format.h>
#include <limits>
#include <set>

namespace platform {

namespace {

// Tasks and sessions are made only by the session's factories; this opens their
// constructors to make_shared without opening them to everyone.
template<typename Task, typename... Arguments>
std::shared_ptr<Task> makeShared(Arguments&&... arguments)
{
    // Deriving from Task lets this type call a protected constructor, while its own constructor is
    // public, as make_shared needs. The pack is the one deduced by the enclosing function, so
    // lvalues and rvalues are forwarded as they came in.
    struct Made final : Task {
        explicit Made(Arguments&&... arguments)
            : Task(std::forward<Arguments>(arguments)...)
        {
        }
    };
    return std::make_shared<Made>(std::forward<Arguments>(arguments)...);
}

// One string per endpoint, such as "example.com:443", so the same host on two ports has separate
// certificate decisions. The host is used as given: storing and looking up must spell it alike.
std::string endpointKey(const std::string& host, int port)
{
    return fmt::format("{}:{}", host, port);
}

// A list of [name, value] arrays, for example [["Accept", "text/html"], ["Range", "bytes=0-"]]. It
// keeps the order of the fields, which a dictionary keyed by name need not do. headerFieldsFrom()
// reads this same shape, so the two must change together.
Array headerPairs(const HTTPHeaderFields& fields)
{
    Array pairs;
    for (const auto& [name, value] : fields.fields()) {
        Array pair;
        pair.reserve(2);
        pair.emplace_back(name);
        pair.emplace_back(value);
        pairs.emplace_back(std::move(pair));
    }
    return pairs;
}

// The inverse of headerPairs(), for lists that come from disk or from the app. A value that is not
// an array gives no fields, and an entry without two strings is skipped while the rest is still
// read.
HTTPHeaderFields headerFieldsFrom(const Value& pairs)
{
    HTTPHeaderFields fields;
    if (const auto* list = pairs.array()) {
        for (const auto& pair : *list) {
            if (pair[std::size_t { 0 }].string() && pair[std::size_t { 1 }].string())
                fields.add(*pair[std::size_t { 0 }].string(), *pair[std::size_t { 1 }].string());
        }
    }
    return fields;
}

std::optional<std::string> stringValue(const Value& value)
{
    if (const auto* text = value.string())
        return *text;
    return std::nullopt;
}

// A file that is missing or cannot be read counts as 0 bytes, so a resume offset limited by this
// size starts from the beginning instead of throwing.
std::int64_t fileSize(const std::filesystem::path& file)
{
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

} // namespace

std::shared_ptr<URLSession> URLSession::create(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate)
{
    auto session = makeShared<URLSession>(std::move(configuration), std::move(delegate));
    // Restoring cannot happen in the constructor: it calls shared_from_this(), which works only
    // once a shared_ptr owns the session.
    if (session->m_configuration.identifier())
        session->restoreBackgroundTasks();
    return session;
}

// Made on the first call and kept until the process exits. The language guarantees that concurrent
// first calls still make only one session.
const std::shared_ptr<URLSession>& URLSession::shared()
{
    static const std::shared_ptr<URLSession> session = create(URLSessionConfiguration::defaultConfiguration());
    return session;
}

URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate)
    : m_configuration(std::move(configuration))
    , m_delegate(std::move(delegate))
{
}

URLSession::~URLSession()
{
    // A background session's running downloads stop here with their records kept: the next
    // session of this identifier resumes them from what reached the disk. Nothing waits for the
    // network thread: it takes its commands in order, so a later session's transfer of the same
    // file opens it only after this one closed it, and a resume offset read before the last bytes
    // were flushed is a shorter prefix of the same file, which the Range request continues.
    for (auto& task : m_tasks) {
        if (task->m_transfer)
            task->stopTransfer();
    }
}

// For a background session the following number is stored before this one is handed out: the first
// call returns 1 with 2 already passed to the store. A later launch then does not reuse the
// number, which also names the data file and the record.
std::uint64_t URLSession::nextTaskIdentifier()
{
    std::uint64_t identifier = m_nextTaskIdentifier++;
    if (m_backgroundStore)
        m_backgroundStore->setNextTaskIdentifier(m_nextTaskIdentifier);
    return identifier;
}

// Only chooses a path; no file is created here. A background session derives it from the task
// identifier, so that a later session can find the file again from the record alone. Other
// sessions use a random name, as their identifiers start at 1 in each session and would collide in
// a shared folder.
std::filesystem::path URLSession::newDownloadFile(std::uint64_t taskIdentifier) const
{
    if (m_backgroundStore)
        return m_backgroundStore->dataFile(taskIdentifier);
    std::uint8_t bytes[8];
    RAND_bytes(bytes, sizeof bytes);
    std::string name = "Download-";
    // Two digits for each byte keep the leading zero, 10 becoming "0a", so the random part is 16
    // characters long.
    for (auto byte : bytes)
        name += fmt::format("{:02x}", byte);
    return m_configuration.downloadsFolder() / (name + ".tmp");
}

// The last step of the factories. After invalidation the task is still returned, but with a start
// error and outside m_tasks, so it cannot hold back or repeat the delegate's last call. Appending
// keeps m_tasks in the order the tasks were made, which getAllTasks() relies on.
template<typename Task>
std::shared_ptr<Task> URLSession::adopt(std::shared_ptr<Task> task)
{
    if (m_isInvalidated)
        task->setStartError(makeURLError(URLErrorCode::Cancelled, "The session was invalidated."));
    else
        m_tasks.push_back(task);
    return task;
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request, URLSessionDataTask::Completion completion)
{
    auto identifier = nextTaskIdentifier();
    return adopt(makeShared<URLSessionDataTask>(shared_from_this(), identifier, std::move(request), std::move(completion)));
}

std::shared_ptr<URLSessionUploadTask> URLSession::uploadTask(URLRequest request, Data body, URLSessionDataTask::Completion completion)
{
    request.setHTTPBody(std::move(body));
    auto identifier = nextTaskIdentifier();
    return adopt(makeShared<URLSessionUploadTask>(shared_from_this(), identifier, std::move(request), std::move(completion)));
}

std::shared_ptr<URLSessionUploadTask> URLSession::uploadTask(
    URLRequest request, const std::filesystem::path& bodyFile, URLSessionDataTask::Completion completion)
{
    request.setHTTPBodyFile(bodyFile);
    auto identifier = nextTaskIdentifier();
    auto task = makeShared<URLSessionUploadTask>(shared_from_this(), identifier, std::move(request), std::move(completion));
    // Set from the file now, so that progress has a total before the first byte is sent. The total
    // is 0 if the file cannot be read.
    task->m_countOfBytesExpectedToSend = fileSize(bodyFile);
    return adopt(task);
}

// Shared by new and resumed downloads. The record is saved before the caller gets the task, so a
// process that ends early still leaves a trace of it. An invalidated session saves none, or the
// next session of its identifier would start a download that was refused here. A failed save does
// not stop the download.
std::shared_ptr<URLSessionDownloadTask> URLSession::makeDownloadTask(
    URLRequest request, std::filesystem::path file, URLSessionDownloadTask::Completion completion, std::uint64_t identifier)
{
    auto task = makeShared<URLSessionDownloadTask>(shared_from_this(), identifier, std::move(request), std::move(file), std::move(completion));
    if (m_backgroundStore && !m_isInvalidated)
        (void)m_backgroundStore->save(identifier, backgroundRecord(*task, BackgroundTaskStore::kStateRunning));
    return adopt(task);
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTask(URLRequest request, URLSessionDownloadTask::Completion completion)
{
    // The identifier comes first because a background session's file is named after it.
    auto identifier = nextTaskIdentifier();
    auto file = newDownloadFile(identifier);
    return makeDownloadTask(std::move(request), std::move(file), std::move(completion), identifier);
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTask(const Data& resumeData, URLSessionDownloadTask::Completion completion)
{
    auto identifier = nextTaskIdentifier();
    auto record = parsePropertyList(resumeData);
    auto url = record ? URL::create((*record)["URL"].stringValue()) : std::nullopt;
    auto file = record ? stringValue((*record)["file"]) : std::nullopt;
    std::error_code error;
    // Three things must hold: the data parses, its address is a valid URL, and the partial file
    // still exists. Otherwise the caller still gets a task, never null, and learns of the failure
    // through it.
    if (!url || !file || !std::filesystem::exists(*file, error)) {
        // A task cannot be made without a request, so this address only fills the place. The start
        // error is set before the caller has the task and can resume it.
        auto task = makeDownloadTask(URLRequest(URL::create("http://invalid./").value()), newDownloadFile(identifier),
            std::move(completion), identifier);
        task->setStartError(makeURLError(URLErrorCode::CannotOpenFile, "The resume data cannot be used."));
        return task;
    }
    URLRequest request(*url);
    auto headers = headerFieldsFrom((*record)["headers"]);
    for (const auto& [name, value] : headers.fields())
        request.addValue(value, name);
    // The partial file moves to the name that belongs to the new task. After a successful move the
    // old path is gone, so the same resume data cannot start a second task. If the move fails, the
    // download goes on in the file where it is.
    std::filesystem::path target = newDownloadFile(identifier);
    std::filesystem::rename(*file, target, error);
    if (error)
        target = *file;
    auto task = makeDownloadTask(std::move(request), target, std::move(completion), identifier);
    URLSessionDownloadTask::ResumeState state;
    // The smaller of the recorded count and the real size. With 5000 recorded and 4096 on disk it
    // goes on from 4096, leaving no gap; with 6000 on disk it goes on from 5000, the part the
    // record vouches for.
    state.offset = std::min<std::int64_t>((*record)["bytesReceived"].integerValue(), fileSize(target));
    state.entityTag = stringValue((*record)["entityTag"]);
    state.lastModified = stringValue((*record)["lastModified"]);
    task->setResumeState(std::move(state));
    return task;
}

// Reads the address only and does not look for the partial file, so an answer here does not mean
// that a task can be resumed from the data.
std::optional<URL> URLSession::resumeDataURL(const Data& resumeData)
{
    auto record = parsePropertyList(resumeData);
    return record ? URL::create((*record)["URL"].stringValue()) : std::nullopt;
}

std::optional<Data> URLSession::resumeData(const URLRequest& request, const std::filesystem::path& file, std::int64_t size,
    std::optional<std::string> entityTag, std::optional<std::string> lastModified)
{
    return URLSessionDownloadTask::makeResumeData(
        request, file, size, { .offset = size, .entityTag = std::move(entityTag), .lastModified = std::move(lastModified) });
}

// One provider for all sessions of the process. Being local to the function, it is constructed on
// first use, so it can be set during static initialization of another file.
static URLSession::UserAgentProvider& userAgentProviderSlot()
{
    static URLSession::UserAgentProvider provider;
    return provider;
}

void URLSession::setUserAgentProvider(UserAgentProvider provider) { userAgentProviderSlot() = std::move(provider); }

std::optional<std::string> URLSession::defaultUserAgent(const URL& url)
{
    auto& provider = userAgentProviderSlot();
    auto userAgent = provider ? provider(url) : std::nullopt;
    // An empty answer counts as no answer, so the request goes without the field rather than with
    // an empty one.
    if (userAgent && userAgent->empty())
        return std::nullopt;
    return userAgent;
}

std::optional<Data> URLSession::resumeDataSettingHeaderField(
    const Data& resumeData, std::string_view name, const std::optional<std::string>& value)
{
    auto record = parsePropertyList(resumeData);
    // Points into record, so the change made through it below is what gets serialized. The other
    // entries, such as the file and the validators, pass through unchanged.
    auto* dictionary = record ? record->dictionary() : nullptr;
    if (!dictionary)
        return std::nullopt;
    auto headers = headerFieldsFrom((*record)["headers"]);
    if (value)
        headers.set(name, *value);
    else
        headers.remove(name);
    (*dictionary)["headers"] = Value(headerPairs(headers));
    auto data = serializePropertyList(*record);
    return data ? std::optional(std::move(*data)) : std::nullopt;
}

// Collects the paths still in use, then deletes the other ".download" files in the store's folder.
// A partial file known only to resume data counts as unused, so call this when no such data is to
// be kept. Sessions without a store do nothing.
void URLSession::removeLeftoverDownloadFiles()
{
    if (!m_backgroundStore)
        return;
    std::set<std::filesystem::path> used;
    for (const auto& task : m_tasks) {
        // The list mixes kinds of task, and only downloads have a file. Their actual path is asked
        // for because a resumed task may still write to its old file when the move failed.
        if (auto* download = dynamic_cast<URLSessionDownloadTask*>(task.get()))
            used.insert(download->temporaryFile());
    }
    for (const auto& record : m_backgroundStore->records())
        used.insert(m_backgroundStore->dataFile(static_cast<std::uint64_t>(find(record, "taskIdentifier")->integerValue())));
    std::error_code error;
    // If the folder cannot be opened, the iterator is already at its end and nothing is deleted.
    for (const auto& entry : std::filesystem::directory_iterator(m_backgroundStore->folder(), error)) {
        if (entry.path().extension() != ".download" || used.contains(entry.path()))
            continue;
        std::error_code removeError;
        std::filesystem::remove(entry.path(), removeError);
    }
}

// The list is taken now but handed over later, so a task in it may have completed by the time the
// completion runs. The completion is not called from inside this function.
void URLSession::getAllTasks(std::function<void(std::vector<std::shared_ptr<URLSessionTask>>)> completion)
{
    std::vector<std::shared_ptr<URLSessionTask>> tasks;
    for (const auto& task : m_tasks) {
        if (task->state() != URLSessionTask::State::Completed)
            tasks.push_back(task);
    }
    RunLoop::main().post([tasks = std::move(tasks), completion = std::move(completion)] { completion(tasks); });
}

void URLSession::finishTasksAndInvalidate()
{
    m_isInvalidated = true;
    checkInvalidation();
}

void URLSession::invalidateAndCancel()
{
    m_isInvalidated = true;
    // Cancelling may lead to taskDidComplete(), which erases from m_tasks; looping over a copy
    // keeps the iteration valid and the tasks alive.
    auto tasks = m_tasks;
    for (const auto& task : tasks) {
        if (m_backgroundStore)
            m_backgroundStore->remove(task->taskIdentifier());
        task->cancel();
    }
    // Needed for a session without tasks, where no completion would come to trigger the check.
    checkInvalidation();
}

// Called after invalidation and after each completion; it acts once the session is invalidated and
// its last task is gone. The flag is set before posting, so a second call in the meantime does not
// post again. The weak pointer means the waiting message does not keep the session alive, and a
// session destroyed first tells its delegate nothing.
void URLSession::checkInvalidation()
{
    if (!m_isInvalidated || m_hasToldInvalidation || !m_tasks.empty())
        return;
    m_hasToldInvalidation = true;
    RunLoop::main().post([weak = weak_from_this()] {
        auto session = weak.lock();
        if (!session)
            return;
        // The delegate is let go after this last call, as the session no longer needs it.
        auto delegate = std::move(session->m_delegate);
        // The move has emptied m_delegate, so delegate() already returns nullptr during this call;
        // the delegate must use the session it is passed.
        if (delegate)
            delegate->didBecomeInvalid(*session, std::nullopt);
    });
}

// Matches by address; a task that adopt() refused is simply not found. Erasing drops the session's
// reference, which may be the last one, so the task must not be used after it.
void URLSession::taskDidComplete(URLSessionTask& task)
{
    std::erase_if(m_tasks, [&](const std::shared_ptr<URLSessionTask>& stored) { return stored.get() == &task; });
    checkInvalidation();
}

std::vector<Data> URLSession::acceptedServerCertificates(const std::string& host, int port) const
{
    auto found = m_acceptedServerCertificates.find(endpointKey(host, port));
    return found == m_acceptedServerCertificates.end() ? std::vector<Data> {} : found->second;
}

// Adds to the endpoint's list rather than replacing it, so several certificates can be accepted
// for one host and port. The list lives in memory, as long as the session.
void URLSession::acceptServerCertificate(const std::string& host, int port, Data fingerprint)
{
    m_acceptedServerCertificates[endpointKey(host, port)].push_back(std::move(fingerprint));
}

// Nothing means that no decision was stored for this endpoint. A decision whose identity is empty
// is a different answer: one was made, without an identity. Callers must keep the two apart.
std::optional<URLSession::ClientCertificateDecision> URLSession::clientCertificateDecision(const std::string& host, int port) const
{
    auto found = m_clientCertificateDecisions.find(endpointKey(host, port));
    return found == m_clientCertificateDecisions.end() ? std::nullopt : std::optional(found->second);
}

void URLSession::setClientCertificateDecision(const std::string& host, int port, ClientCertificateDecision decision)
{
    m_clientCertificateDecisions[endpointKey(host, port)] = std::move(decision);
}

// The format that restoreBackgroundTasks() reads back, so keys must match on both sides. Optional
// entries are left out when there is no value, and reading treats a missing one as none. The
// response is kept so that a finished file can be delivered with it in a later launch.
Dictionary URLSession::backgroundRecord(const URLSessionDownloadTask& task, const char* state) const
{
    const URLRequest& request = task.originalRequest();
    Dictionary record {
        { "taskIdentifier", Value(static_cast<long long>(task.taskIdentifier())) },
        { "state", Value(state) },
        { "URL", Value(request.url().absoluteString()) },
        { "method", Value(request.httpMethod()) },
        { "headers", Value(headerPairs(request.allHTTPHeaderFields())) },
    };
    if (!task.taskDescription().empty())
        record["taskDescription"] = Value(task.taskDescription());
    if (task.resumeState().entityTag)
        record["entityTag"] = Value(*task.resumeState().entityTag);
    if (task.resumeState().lastModified)
        record["lastModified"] = Value(*task.resumeState().lastModified);
    if (const auto* response = task.response() ? task.response()->httpResponse() : nullptr) {
        record["response"] = Value(Dictionary {
            { "URL", Value(response->url().absoluteString()) },
            { "statusCode", Value(response->statusCode()) },
            { "headers", Value(headerPairs(response->allHeaderFields())) },
        });
    }
    return record;
}

// Writes the record anew, now with the response and with any validators the task holds by this
// time.
void URLSession::downloadTaskDidReceiveResponse(URLSessionDownloadTask& task)
{
    if (m_backgroundStore)
        (void)m_backgroundStore->save(task.taskIdentifier(), backgroundRecord(task, BackgroundTaskStore::kStateRunning));
}

// Marks the record finished before delivery. If the process ends in between, the next session
// delivers the file instead of downloading it again.
void URLSession::downloadTaskWillDeliverFile(URLSessionDownloadTask& task)
{
    if (m_backgroundStore)
        (void)m_backgroundStore->save(task.taskIdentifier(), backgroundRecord(task, BackgroundTaskStore::kStateFinished));
}

void URLSession::downloadTaskDidEnd(URLSessionDownloadTask& task)
{
    if (!m_backgroundStore)
        return;
    // The data file stays when resume data points at it.
    if (task.resumeData()) {
        // Removes just the record, such as "7.plist" for task 7, so the next launch does not
        // restart a download that now belongs to the resume data.
        std::error_code error;
        std::filesystem::remove(m_backgroundStore->folder() / (std::to_string(task.taskIdentifier()) + ".plist"), error);
        return;
    }
    m_backgroundStore->remove(task.taskIdentifier());
}

// Turns each stored record back into a task: finished ones deliver their file, the others start
// again at once without waiting for resume() from the app. Runs from create() on a new session,
// which has an identifier by then.
void URLSession::restoreBackgroundTasks()
{
    m_backgroundStore = std::make_unique<BackgroundTaskStore>(m_configuration.backgroundStorageFolder(), *m_configuration.identifier());
    const auto storedNextTaskIdentifier = m_backgroundStore->nextTaskIdentifier();
    m_nextTaskIdentifier = storedNextTaskIdentifier;
    bool hasFinishedFiles = false;
    for (const auto& record : m_backgroundStore->records()) {
        auto identifier = static_cast<std::uint64_t>(find(record, "taskIdentifier")->integerValue());
        // Keeps new numbers above every restored one. With 5 stored and a record numbered 7, the
        // next task gets 8.
        m_nextTaskIdentifier = std::max(m_nextTaskIdentifier, identifier + 1);
        const Value* urlText = find(record, "URL");
        auto url = urlText ? URL::create(urlText->stringValue()) : std::nullopt;
        // Without a readable address there is nothing to load, so the record is dropped and will
        // not come up again at the next launch.
        if (!url) {
            m_backgroundStore->remove(identifier);
            continue;
        }
        URLRequest request(*url);
        if (const Value* method = find(record, "method"); method && method->string())
            request.setHTTPMethod(*method->string());
        if (const Value* headers = find(record, "headers")) {
            auto fields = headerFieldsFrom(*headers);
            for (const auto& [name, value] : fields.fields())
                request.addValue(value, name);
        }
        auto file = m_backgroundStore->dataFile(identifier);
        // A completion function cannot outlive its process, so a restored task has none and its
        // outcome reaches the app through the delegate.
        auto task = makeShared<URLSessionDownloadTask>(shared_from_this(), identifier, std::move(request), file, nullptr);
        if (const Value* description = find(record, "taskDescription"); description && description->string())
            task->setTaskDescription(*description->string());
        m_tasks.push_back(task);

        URLSessionDownloadTask::ResumeState state;
        state.entityTag = stringValue(record.contains("entityTag") ? *find(record, "entityTag") : Value());
        state.lastModified = stringValue(record.contains("lastModified") ? *find(record, "lastModified") : Value());
        const Value* stateText = find(record, "state");
        if (stateText && stateText->stringValue() == BackgroundTaskStore::kStateFinished) {
            const Value* responseRecord = find(record, "response");
            auto responseURL = responseRecord ? URL::create((*responseRecord)["URL"].stringValue()) : std::nullopt;
            // Stays null when no response was recorded or its address does not read; the file is
            // delivered all the same.
            std::shared_ptr<const URLResponse> response;
            if (responseURL)
                response = std::make_shared<HTTPURLResponse>(*responseURL,
                    static_cast<int>((*responseRecord)["statusCode"].integerValue()), headerFieldsFrom((*responseRecord)["headers"]));
            hasFinishedFiles = true;
            // Posted, so that create() has returned the session before delivery begins. The
            // message holds the task until then.
            RunLoop::main().post([task, response] { task->deliverFinishedFile(response); });
            continue;
        }
        // Whatever the file holds when the transfer starts: a session of this identifier that
        // stopped in this process may not have flushed its last bytes yet.
        state.offset = std::numeric_limits<std::int64_t>::max();
        // The state has to be in place before resume(), which starts the transfer that uses it.
        task->setResumeState(std::move(state));
        task->resume();
    }
    // Written only when a record had a later identifier: a launch with nothing to restore writes nothing.
    if (m_nextTaskIdentifier != storedNextTaskIdentifier)
        m_backgroundStore->setNextTaskIdentifier(m_nextTaskIdentifier);
    // Posted after the deliveries above, so the delegate is told once they have been queued ahead
    // of it. Downloads that are merely resumed do not cause this call.
    if (hasFinishedFiles) {
        RunLoop::main().post([weak = weak_from_this()] {
            if (auto session = weak.lock(); session && session->m_delegate)
                session->m_delegate->didFinishEventsForBackgroundSession(*session);
        });
    }
}

} // namespace platform
