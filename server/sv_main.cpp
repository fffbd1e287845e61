/*
 * sv_main.cpp -- gackatron-scores: the command line, the HTTP side on the
 * main thread (requests read and refused here, answers written when the
 * store is done), the store thread that takes every merge waiting at one
 * moment into one durable commit, the limit of merges per address, one log
 * line per request on standard error, and a clean end on SIGTERM.  Replays
 * are queued in the store here and verified by the workers of sv_verify.cpp
 * (threads of this process, or `--worker` processes); no request waits for
 * them.
 */
#include "sv_local.h"

#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <QAbstractHttpServer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QUrlQuery>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#define SV_BATCH 64             /* jobs the store takes at once */
#define SV_MAXQUEUE 2000        /* waiting jobs before we answer "busy" */
#define SV_MAXADDRESSES 100000  /* addresses the rate limit remembers */
#define SV_MAXREQUEST (SV_MAXDEMO + 65536) /* bytes one connection may send */
#define SV_CONNTIME 60000       /* ms one connection may stay open */
#define SV_MAXREPLAYS 32        /* replays on their way to the store at once */

typedef struct {
    QHostAddress address;
    quint16 port;
    std::string db;
    int32_t maxpoints[HS_ROWS];
    int rate;                   /* merges per address per minute; 0: no limit */
    bool verifiedonly;          /* the packed table lists verified entries only */
    bool worker;                /* --worker: verify replays, no HTTP */
    int workers;                /* verifying threads */
    int maxjobs;                /* replays waiting before we answer "busy" */
    int keep;                   /* entries kept of each level and country */
    int replaysperaddress;      /* replays one address may have waiting */
    sv_verifyopts_t verify;
} sv_options_t;

static sv_options_t sv_opt;

/* ---- jobs for the store thread ---- */

enum { SV_JOB_TOPTEN, SV_JOB_PAGE, SV_JOB_JSON, SV_JOB_REPLAY };

typedef struct {
    quint64 ticket;
    int kind;
    sv_request_t req;
    int pagecountry;            /* -1: the world */
    bool pageverified;          /* page and JSON: verified entries only */
    int jsonlevel;              /* -1: every level */
    int lang;                   /* of the page */
    sv_replay_t replay;
    std::string demo;
    int answer;                 /* SV_OK, SV_MERGED or SV_STOREFAIL */
    int added;
    std::string body;
} sv_job_t;

typedef std::vector<std::unique_ptr<sv_job_t>> sv_batch_t;

static std::mutex sv_qlock;
static std::condition_variable sv_qwake;
static std::deque<std::unique_ptr<sv_job_t>> sv_queue;
static bool sv_qstop;
static std::thread sv_storethread;

static void SV_Answered(std::shared_ptr<sv_batch_t> batch);

/* One line on standard error, headed by the time (UTC). */
void SV_Log(const std::string &line)
{
    char when[32];
    time_t now = time(NULL);
    struct tm tm;
    gmtime_r(&now, &tm);
    strftime(when, sizeof(when), "%Y-%m-%dT%H:%M:%SZ", &tm);
    fprintf(stderr, "%s %s\n", when, line.c_str());
}

static void SV_RunBatch(sv_batch_t &batch)
{
    std::vector<const sv_request_t *> merges;
    std::vector<sv_job_t *> mergejobs;
    bool needlists = false;
    for (auto &j : batch) {
        j->answer = SV_OK;
        j->added = 0;
        if (j->kind == SV_JOB_TOPTEN && j->req.merge) {
            merges.push_back(&j->req);
            mergejobs.push_back(j.get());
        }
        needlists = needlists || (j->kind == SV_JOB_TOPTEN && j->req.getlist);
    }
    std::vector<int> added;
    if (!merges.empty()) {
        bool ok = SV_StoreMerge(merges, &added);
        if (!ok)
            SV_Log("store: merge failed: " + SV_StoreError());
        for (size_t i = 0; i < mergejobs.size(); i++) {
            mergejobs[i]->answer = ok ? SV_OK : SV_STOREFAIL;
            mergejobs[i]->added = ok ? added[i] : 0;
        }
    }
    std::string packed;
    sv_lists_t world;
    if (needlists) {
        if (SV_StoreLists(-1, sv_opt.verifiedonly, &world))
            packed = SV_PackLists(&world);
        else
            SV_Log("store: lists failed: " + SV_StoreError());
    }
    std::vector<std::pair<int, int>> countries;
    bool havecountries = false;
    for (auto &j : batch) {
        if (j->kind == SV_JOB_PAGE) {
            sv_lists_t lists;
            if (!havecountries)
                havecountries = SV_StoreCountries(&countries);
            if (havecountries && SV_StoreLists(j->pagecountry, j->pageverified, &lists))
                j->body = SV_Page(j->pagecountry, j->pageverified, &lists, countries, j->lang);
            else
                j->answer = SV_STOREFAIL;
        } else if (j->kind == SV_JOB_JSON) {
            sv_lists_t lists;
            if (SV_StoreLists(j->pagecountry, j->pageverified, &lists))
                j->body = j->jsonlevel < 0 ? SV_JsonLevels(&lists, j->lang) : SV_Json(lists.r[j->jsonlevel]);
            else
                j->answer = SV_STOREFAIL;
        } else if (j->kind == SV_JOB_REPLAY) {
            j->answer = SV_StoreReplay(j->replay, j->demo, sv_opt.maxjobs);
            j->demo.clear();
            if (j->answer == SV_OK)
                j->body = "OK";
            else if (j->answer == SV_STOREFAIL)
                SV_Log("store: replay failed: " + SV_StoreError());
        } else if (j->answer == SV_OK && !j->req.getlist) {
            j->answer = SV_MERGED;
        } else if (j->answer == SV_OK) {
            j->body = packed;
            if (packed.empty())
                j->answer = SV_STOREFAIL;
        }
    }
}

static void SV_StoreThread(const std::string &url, std::promise<std::string> *opened)
{
    std::string error;
    bool ok = SV_StoreOpen(url, &error);
    opened->set_value(ok ? "" : error.empty() ? "cannot open the store" : error);
    if (!ok)
        return;
    for (;;) {
        auto batch = std::make_shared<sv_batch_t>();
        {
            std::unique_lock<std::mutex> lock(sv_qlock);
            sv_qwake.wait(lock, [] { return !sv_queue.empty() || sv_qstop; });
            if (sv_queue.empty())
                break;
            while (!sv_queue.empty() && batch->size() < SV_BATCH) {
                batch->push_back(std::move(sv_queue.front()));
                sv_queue.pop_front();
            }
        }
        SV_RunBatch(*batch);
        SV_VerifyWake();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [batch] { SV_Answered(batch); },
                                  Qt::QueuedConnection);
    }
    SV_StoreClose();
}

/* ---- the HTTP side (main thread) ---- */

class SV_Server : public QAbstractHttpServer
{
public:
    using QAbstractHttpServer::makeResponder;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}
};

/* Connections are accepted here so that each gets a limit on what it may
 * send and on how long it may stay open before the HTTP side sees it. */
class SV_Listener : public QTcpServer
{
protected:
    void incomingConnection(qintptr fd) override;
};

void SV_Listener::incomingConnection(qintptr fd)
{
    QTcpSocket *s = new QTcpSocket(this);
    if (!s->setSocketDescriptor(fd)) {
        delete s;
        return;
    }
    auto received = std::make_shared<qint64>(0);
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, received] {
        *received += s->bytesAvailable();
        if (*received > SV_MAXREQUEST) {
            SV_Log(s->peerAddress().toString().toStdString() + " closed: request over 2 MB");
            s->abort();
        }
    });
    QTimer::singleShot(SV_CONNTIME, s, [s] {
        if (s->state() == QAbstractSocket::UnconnectedState)
            return;
        SV_Log(s->peerAddress().toString().toStdString() + " closed: open for a minute");
        s->abort();
    });
    addPendingConnection(s);
}

/* A request waiting for the store. */
typedef struct {
    QPointer<QTcpSocket> socket;
    const QHttpServerRequest *request;  /* lives while its socket is connected */
    std::string logline;
    QElapsedTimer started;
    int country;
    int overmax;
} sv_pending_t;

static QHash<quint64, sv_pending_t> sv_pending;
static quint64 sv_nextticket = 1;
static int sv_replaysqueued;    /* their demos are held in memory */
static bool sv_stopping;

typedef struct {
    double tokens;
    qint64 last;
} sv_bucket_t;

static QHash<QString, sv_bucket_t> sv_buckets;
static QElapsedTimer sv_clock;

/* Forgets the addresses whose allowance has filled up again. */
static void SV_RatePrune(void)
{
    qint64 now = sv_clock.elapsed();
    for (auto it = sv_buckets.begin(); it != sv_buckets.end();)
        if (it->tokens + (now - it->last) * sv_opt.rate / 60000.0 >= sv_opt.rate)
            it = sv_buckets.erase(it);
        else
            ++it;
}

/* One merge from this address: false when its allowance is used up. */
static bool SV_RateTake(const QString &addr)
{
    if (sv_opt.rate <= 0)
        return true;
    qint64 now = sv_clock.elapsed();
    auto it = sv_buckets.find(addr);
    if (it == sv_buckets.end()) {
        if (sv_buckets.size() >= SV_MAXADDRESSES)
            SV_RatePrune();
        if (sv_buckets.size() >= SV_MAXADDRESSES)
            return false;
        it = sv_buckets.insert(addr, {(double)sv_opt.rate, now});
    }
    it->tokens += (now - it->last) * sv_opt.rate / 60000.0;
    if (it->tokens > sv_opt.rate)
        it->tokens = sv_opt.rate;
    it->last = now;
    if (it->tokens < 1)
        return false;
    it->tokens -= 1;
    return true;
}

/* html: 0 plain text, 1 the page, 2 JSON */
static void SV_Write(const QHttpServerRequest &request, QTcpSocket *socket, int status,
                     const std::string &body, int html)
{
    QHttpServerResponder r = SV_Server::makeResponder(request, socket);
    QByteArray b = QByteArray::fromStdString(body);
    QHttpServerResponder::StatusCode code = (QHttpServerResponder::StatusCode)status;
    if (html == 2)
        r.write(b, {{"Content-Type", "application/json"}, {"X-Content-Type-Options", "nosniff"},
                    {"Access-Control-Allow-Origin", "*"}, {"Cache-Control", "no-cache"},
                    {"Connection", "close"}}, code);
    else if (html)
        r.write(b, {{"Content-Type", "text/html; charset=utf-8"},
                    {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"},
                    {"X-Content-Type-Options", "nosniff"},
                    {"Cache-Control", "no-cache"}, {"Connection", "close"}}, code);
    else
        r.write(b, {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"},
                    {"Connection", "close"}}, code);
    /* one request a connection: no idle connections pile up */
    socket->disconnectFromHost();
}

static void SV_Finish(void);

static void SV_LogRequest(const std::string &head, int status, int added, int over, qint64 ns,
                          const char *note)
{
    char tail[160];
    snprintf(tail, sizeof(tail), " %d added=%d over=%d %.1fms%s%s", status, added, over, ns / 1e6,
             note ? " " : "", note ? note : "");
    SV_Log(head + tail);
}

static const char *sv_notes[SV_NUMANSWERS] = {
    NULL, NULL, "refused=request", "refused=game", "refused=size", "refused=table",
    "refused=rate", "refused=busy", "refused=store", "refused=noentry", "refused=demo",
    "refused=noverify", "refused=replays", "refused=entrywaits", "refused=frames",
};

/* Answers what the store has done, for every request still connected. */
static void SV_Answered(std::shared_ptr<sv_batch_t> batch)
{
    for (auto &j : *batch) {
        if (j->kind == SV_JOB_REPLAY)
            sv_replaysqueued--;
        auto it = sv_pending.find(j->ticket);
        if (it == sv_pending.end())
            continue;
        sv_pending_t p = *it;
        sv_pending.erase(it);
        bool page = j->kind == SV_JOB_PAGE || j->kind == SV_JOB_JSON;
        int status = 200;
        std::string body;
        if (page && j->answer == SV_STOREFAIL) {
            status = 503;
            body = "The highscores cannot be read just now.\n";
        } else if (page || j->answer == SV_OK) {
            body = j->body;
        } else {
            body = SV_Message(j->answer, p.country, j->added);
        }
        bool connected = p.socket && p.socket->state() == QAbstractSocket::ConnectedState;
        if (connected)
            SV_Write(*p.request, p.socket, status, body,
                     page && status == 200 ? (j->kind == SV_JOB_JSON ? 2 : 1) : 0);
        SV_LogRequest(p.logline, status, j->added, p.overmax, p.started.nsecsElapsed(),
                      connected ? sv_notes[j->answer] : "gone");
    }
    if (sv_stopping && sv_pending.isEmpty())
        SV_Finish();
}

static bool SV_Queue(std::unique_ptr<sv_job_t> job)
{
    std::lock_guard<std::mutex> lock(sv_qlock);
    if (sv_queue.size() >= SV_MAXQUEUE)
        return false;
    sv_queue.push_back(std::move(job));
    sv_qwake.notify_one();
    return true;
}

bool SV_Server::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QElapsedTimer started;
    started.start();
    QUrl url = request.url();
    std::string path = url.path().toStdString();
    std::string query = url.query(QUrl::FullyEncoded).toStdString();
    bool post = request.method() == QHttpServerRequest::Method::Post;
    std::string head = request.remoteAddress().toString().toStdString() + (post ? " POST " : " GET ") +
                       SV_LogQuery(path) + (query.empty() ? "" : "?" + SV_LogQuery(query));
    bool known = path == "/" || path == "/topten.php" || path == "/scores.json" || path == "/replay";
    bool allowed = post == (path == "/replay") &&
                   (post || request.method() == QHttpServerRequest::Method::Get);
    if (!known || !allowed) {
        int status = known ? 405 : 404;
        SV_Write(request, socket, status,
                 !known ? "Not found.\n" : path == "/replay" ? "Only POST here.\n" : "Only GET here.\n", false);
        SV_LogRequest(head, status, 0, 0, started.nsecsElapsed(), NULL);
        return true;
    }

    auto job = std::make_unique<sv_job_t>();
    job->ticket = sv_nextticket++;
    int answer = SV_OK;
    bool page = path == "/" || path == "/scores.json";
    if (page) {
        job->kind = path == "/" ? SV_JOB_PAGE : SV_JOB_JSON;
        job->pagecountry = -1;
        job->pageverified = false;
        job->jsonlevel = -1;
        QUrlQuery q(url);
        QString c = q.queryItemValue("country"), v = q.queryItemValue("verified"), l = q.queryItemValue("level");
        job->lang = SV_Language(q.queryItemValue("lang").toStdString(),
                                request.value("Accept-Language").toStdString());
        if (!c.isEmpty() && c.size() <= 6 && c.toStdString().find_first_not_of("0123456789") == std::string::npos)
            job->pagecountry = c.toInt();
        job->pageverified = v == "1";
        if (l.size() == 1 && l[0].unicode() >= '0' && l[0].unicode() < '0' + SV_LEVELS)
            job->jsonlevel = l[0].unicode() - '0';
        if (job->kind == SV_JOB_JSON && job->jsonlevel < 0 && q.hasQueryItem("level")) {
            SV_Write(request, socket, 400, "level=0..5 wanted.\n", false);
            SV_LogRequest(head, 400, 0, 0, started.nsecsElapsed(), NULL);
            return true;
        }
    } else if (post) {
        job->kind = SV_JOB_REPLAY;
        job->demo = request.body().toStdString();
        answer = SV_ParseReplay(query, job->demo, &job->replay);
        job->replay.address = request.remoteAddress().toString().toStdString();
        job->req.country = job->replay.country;
        job->req.overmax = 0;
    } else {
        job->kind = SV_JOB_TOPTEN;
        answer = SV_ParseQuery(query, &job->req);
        if (answer == SV_OK && job->req.merge && !SV_RateTake(request.remoteAddress().toString()))
            answer = SV_RATE;
        if (answer == SV_OK && job->req.merge)
            answer = SV_ReadEntries(&job->req, sv_opt.maxpoints);
    }
    sv_pending_t p = {socket, &request, head, started, job->req.country, job->req.overmax};
    if (answer == SV_OK && post && sv_replaysqueued >= SV_MAXREPLAYS)
        answer = SV_BUSY;
    if (answer == SV_OK && !sv_stopping) {
        quint64 ticket = job->ticket;
        bool replay = job->kind == SV_JOB_REPLAY;
        sv_pending.insert(ticket, p);
        if (SV_Queue(std::move(job))) {
            sv_replaysqueued += replay;
            return true;
        }
        sv_pending.remove(ticket);
        answer = SV_BUSY;
    } else if (answer == SV_OK) {
        answer = SV_BUSY;
    }
    int status = page ? 503 : 200;
    SV_Write(request, socket, status, status == 503 ? "Busy, try again in a moment.\n" :
             SV_Message(answer, p.country, 0), false);
    SV_LogRequest(head, status, 0, p.overmax, started.nsecsElapsed(), sv_notes[answer]);
    return true;
}

/* ---- start and end ---- */

static SV_Server *sv_server;
static int sv_sigpipe[2] = {-1, -1};

static void SV_Finish(void)
{
    static bool finished;
    if (finished)
        return;
    finished = true;
    {
        std::lock_guard<std::mutex> lock(sv_qlock);
        sv_qstop = true;
        sv_qwake.notify_one();
    }
    if (sv_storethread.joinable())
        sv_storethread.join();
    SV_VerifyStop();
    SV_Log("stopped");
    QCoreApplication::quit();
}

/* SIGTERM and SIGINT: stop taking connections, answer what is under way, end. */
static void SV_Stop(void)
{
    if (sv_stopping)
        return;
    sv_stopping = true;
    SV_Log("stopping");
    if (sv_server)
        for (QTcpServer *t : sv_server->servers())
            t->close();
    if (sv_pending.isEmpty())
        SV_Finish();
    else
        QTimer::singleShot(10000, [] { SV_Finish(); });
}

static void SV_Signal(int)
{
    char c = 1;
    ssize_t n = write(sv_sigpipe[1], &c, 1);
    (void)n;
}

static bool SV_ListenAddress(const QString &s, QHostAddress *addr, quint16 *port)
{
    int colon = s.lastIndexOf(':');
    if (colon <= 0)
        return false;
    QString host = s.left(colon);
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    uint p = s.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535 || !addr->setAddress(host))
        return false;
    *port = (quint16)p;
    return true;
}

/* --max-points: one maximum for every level, or eight separated by commas. */
static bool SV_MaxPoints(const QString &s, int32_t out[HS_ROWS])
{
    QStringList parts = s.split(',');
    if (parts.size() != 1 && parts.size() != HS_ROWS)
        return false;
    for (int l = 0; l < HS_ROWS; l++) {
        bool ok = false;
        long long v = parts[parts.size() == 1 ? 0 : l].trimmed().toLongLong(&ok);
        if (!ok || v < 1 || v > INT32_MAX)
            return false;
        out[l] = (int32_t)v;
    }
    return true;
}

static bool SV_Options(QCoreApplication &app)
{
    QCommandLineParser cl;
    cl.setApplicationDescription("The Gackatron highscore server: merges the lists the launchers send "
                                 "and shows them on a web page.");
    cl.addHelpOption();
    cl.addVersionOption();
    cl.addOption({"listen", "Address and port to listen on (default 127.0.0.1:8000; port 0: any free one).",
                  "address:port", "127.0.0.1:8000"});
    cl.addOption({"db", "The store: an SQLite file (default scores.sqlite) or "
                        "postgresql://user:password@host:port/dbname.", "url", "scores.sqlite"});
    cl.addOption({"max-points", "Points above this are not stored: one number, or eight separated by "
                                "commas, one a level (default no limit).", "n", "2147483647"});
    cl.addOption({"rate", "Merges taken from one address per minute (default 30; 0: no limit).", "n", "30"});
    cl.addOption({"verified-only", "The table the launchers receive lists verified entries only."});
    cl.addOption({"game", "The game tree holding vexengine and data/ that replays run on (default: the "
                          "folder of this program).", "dir", QCoreApplication::applicationDirPath()});
    cl.addOption({"workers", "Replays verified at once by this process (default 1 with SQLite, 0 with "
                             "PostgreSQL, where --worker processes do it).", "n", "-1"});
    cl.addOption({"worker", "Only verify replays from the PostgreSQL store given by --db; no HTTP."});
    cl.addOption({"user", "Who runs the engine when this runs as root (default nobody).", "name", "nobody"});
    cl.addOption({"verify-seconds", "Wall-clock seconds one replay may take (default 120).", "n", "120"});
    cl.addOption({"verify-cpu", "Processor seconds one replay may take (default 60).", "n", "60"});
    cl.addOption({"verify-memory", "Address space of one replay in MB (default 1024).", "n", "1024"});
    cl.addOption({"max-jobs", "Replays waiting in the store before uploads are refused (default 500).", "n",
                  "500"});
    cl.addOption({"replays-per-address", "Replays one address may have waiting (default 10).", "n", "10"});
    cl.addOption({"keep", "Entries kept of each level and country, the best first (default 100000).", "n",
                  "100000"});
    cl.process(app);
    if (!cl.positionalArguments().isEmpty()) {
        fprintf(stderr, "gackatron-scores: unexpected argument '%s' (see --help)\n",
                qPrintable(cl.positionalArguments()[0]));
        return false;
    }
    if (!SV_ListenAddress(cl.value("listen"), &sv_opt.address, &sv_opt.port)) {
        fprintf(stderr, "gackatron-scores: --listen wants address:port, not '%s'\n", qPrintable(cl.value("listen")));
        return false;
    }
    if (!SV_MaxPoints(cl.value("max-points"), sv_opt.maxpoints)) {
        fprintf(stderr, "gackatron-scores: --max-points wants a number from 1 on, or eight of them\n");
        return false;
    }
    bool ok = false;
    sv_opt.rate = cl.value("rate").toInt(&ok);
    if (!ok || sv_opt.rate < 0) {
        fprintf(stderr, "gackatron-scores: --rate wants a number from 0 on\n");
        return false;
    }
    sv_opt.db = cl.value("db").toStdString();
    if (sv_opt.db.empty()) {
        fprintf(stderr, "gackatron-scores: --db wants a file or a postgresql:// address\n");
        return false;
    }
    sv_opt.verifiedonly = cl.isSet("verified-only");
    sv_opt.worker = cl.isSet("worker");
    sv_opt.verify.db = sv_opt.db;
    sv_opt.verify.game = QDir(cl.value("game")).absolutePath().toStdString();
    sv_opt.verify.user = cl.value("user").toStdString();
    struct {
        const char *name;
        int min, *to;
    } nums[] = {{"workers", -1, &sv_opt.workers}, {"verify-seconds", 1, &sv_opt.verify.wallseconds},
                {"verify-cpu", 1, &sv_opt.verify.cpuseconds}, {"verify-memory", 64, &sv_opt.verify.memorymb},
                {"max-jobs", 0, &sv_opt.maxjobs}, {"replays-per-address", 1, &sv_opt.replaysperaddress},
                {"keep", 10, &sv_opt.keep}};
    for (auto &n : nums) {
        *n.to = cl.value(n.name).toInt(&ok);
        if (!ok || *n.to < n.min || *n.to > 1000000) {
            fprintf(stderr, "gackatron-scores: --%s wants a number from %d on\n", n.name, n.min < 0 ? 0 : n.min);
            return false;
        }
    }
    bool pg = SV_StoreIsPostgres(sv_opt.db);
    if (sv_opt.workers < 0)
        sv_opt.workers = sv_opt.worker || !pg ? 1 : 0;
    if (sv_opt.worker && !pg) {
        fprintf(stderr, "gackatron-scores: --worker wants a postgresql:// store (an SQLite file "
                        "belongs to one server, which verifies its replays itself)\n");
        return false;
    }
    return true;
}

/* The store address for the log, without its password. */
static std::string SV_StoreName(const std::string &url)
{
    QUrl u(QString::fromStdString(url));
    if (u.scheme().startsWith("postgres"))
        return u.toString(QUrl::RemovePassword).toStdString();
    return url;
}

/* --worker: verify replays until SIGTERM or SIGINT. */
static int SV_WorkerMain(void)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, NULL);
    std::string error;
    /* the schema as the servers keep it, created or brought up to date */
    if (!SV_StoreOpen(sv_opt.db, &error)) {
        fprintf(stderr, "gackatron-scores: cannot open the store %s: %s\n", SV_StoreName(sv_opt.db).c_str(),
                error.c_str());
        return 1;
    }
    SV_StoreClose();
    if (!SV_VerifyStart(sv_opt.verify, sv_opt.workers, &error)) {
        fprintf(stderr, "gackatron-scores: cannot verify replays: %s\n", error.c_str());
        return 1;
    }
    SV_Log("gackatron-scores " SV_VERSION " verifying replays of the store " + SV_StoreName(sv_opt.db));
    int sig = 0;
    sigwait(&stop, &sig);
    SV_Log("stopping");
    SV_VerifyStop();
    SV_Log("stopped");
    return 0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("gackatron-scores");
    QCoreApplication::setApplicationVersion(SV_VERSION);
    setvbuf(stderr, NULL, _IOLBF, 0);
    /* keep freed memory for the next request: handing it back to the system
     * after every request costs a TLB flush on every core */
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    if (!SV_Options(app))
        return 2;
    signal(SIGPIPE, SIG_IGN);
    sv_clock.start();

    /* a signal during the start is taken once the event loop runs */
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv_sigpipe) == 0) {
        QSocketNotifier *n = new QSocketNotifier(sv_sigpipe[0], QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, [] {
            char c;
            ssize_t r = read(sv_sigpipe[0], &c, 1);
            (void)r;
            SV_Stop();
        });
        struct sigaction sa = {};
        sa.sa_handler = SV_Signal;
        sigaction(SIGTERM, &sa, NULL);
        sigaction(SIGINT, &sa, NULL);
    }

    if (sv_opt.worker)
        return SV_WorkerMain();

    SV_StoreLimits(sv_opt.keep, sv_opt.replaysperaddress);
    SV_PageNames(sv_opt.verify.game);
    SV_ReadPlayTimes(sv_opt.verify.game);
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    sv_storethread = std::thread(SV_StoreThread, sv_opt.db, &opened);
    std::string error = result.get();
    if (!error.empty()) {
        sv_storethread.join();
        fprintf(stderr, "gackatron-scores: cannot open the store %s: %s\n", SV_StoreName(sv_opt.db).c_str(),
                error.c_str());
        return 1;
    }

    SV_Server server;
    sv_server = &server;
    QTcpServer *tcp = new SV_Listener;
    tcp->setParent(&server);
    if (!tcp->listen(sv_opt.address, sv_opt.port)) {
        fprintf(stderr, "gackatron-scores: cannot listen on %s:%u: %s\n",
                qPrintable(sv_opt.address.toString()), sv_opt.port, qPrintable(tcp->errorString()));
        SV_Finish();
        return 1;
    }
    server.bind(tcp);
    if (sv_opt.workers > 0 && !SV_VerifyStart(sv_opt.verify, sv_opt.workers, &error))
        SV_Log("verify: verification is off, uploads are refused: " + error);

    QTimer prune;
    QObject::connect(&prune, &QTimer::timeout, [] { SV_RatePrune(); });
    prune.start(60000);

    QString where = sv_opt.address.protocol() == QAbstractSocket::IPv6Protocol
                        ? "[" + sv_opt.address.toString() + "]" : sv_opt.address.toString();
    SV_Log("gackatron-scores " SV_VERSION " listening on " + where.toStdString() + ":" +
           std::to_string(tcp->serverPort()) + ", store " + SV_StoreName(sv_opt.db));
    return app.exec();
}
