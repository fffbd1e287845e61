/*
 * sv_main.cpp -- gackatron-scores: the command line, the descriptor limit,
 * the store thread that takes every merge and replay waiting at one moment
 * into one durable commit (reads run beside it on the HTTP worker threads,
 * sv_http.cpp), the limit of merges per address, the log on standard error,
 * and a clean end on SIGTERM: no new connections, every request already
 * read answered, then the end.  Replays are queued in the store here and
 * verified by the workers of sv_verify.cpp (threads of this process, or
 * `--worker` processes); no request waits for them.
 */
#include "sv_http.h"

#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#define SV_BATCH 64             /* jobs the store takes at once */
#define SV_MAXADDRESSES 100000  /* addresses the rate limit remembers */
#define SV_STALLED 10           /* seconds of one batch that make the store unhealthy */
#define SV_STOPSECONDS 10       /* SIGTERM: the longest wait for answers under way */
#define SV_RESERVEFILES 256     /* descriptors kept from connections: store, replays, log */

typedef struct {
    sv_httpopts_t http;
    std::string db;
    int rate;                   /* merges per address per minute; 0: no limit */
    bool worker;                /* --worker: verify replays, no HTTP */
    int workers;                /* verifying threads */
    int maxjobs;                /* replays waiting before we answer "busy" */
    int maxwaiting;             /* requests waiting for the store before we answer "busy" */
    int keep;                   /* entries kept of each level and country */
    int replaysperaddress;      /* replays one address may have waiting */
    sv_verifyopts_t verify;
} sv_options_t;

static sv_options_t sv_opt;
int32_t sv_maxpoints[HS_ROWS];
bool sv_verifiedonly;

static double SV_Now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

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

/* ---- the store thread ---- */

static std::mutex sv_qlock;
static std::condition_variable sv_qwake;
static std::deque<sv_job_t *> sv_queue;
static bool sv_qstop;
static std::thread sv_storethread;
static std::atomic<double> sv_batchstart;   /* 0: idle */

bool SV_Queue(sv_job_t *job)
{
    std::lock_guard<std::mutex> lock(sv_qlock);
    if (sv_queue.size() >= (size_t)sv_opt.maxwaiting || sv_qstop)
        return false;
    sv_queue.push_back(job);
    sv_qwake.notify_one();
    return true;
}

bool SV_StoreStalled(void)
{
    double t = sv_batchstart;
    return t > 0 && SV_Now() - t > SV_STALLED;
}

/* Merges of clients still there in one commit, then the replays. */
static void SV_RunBatch(std::vector<sv_job_t *> &batch)
{
    std::vector<const sv_request_t *> merges;
    std::vector<sv_job_t *> mergejobs;
    for (sv_job_t *j : batch) {
        j->answer = SV_OK;
        j->added = 0;
        j->gone = SV_ClientGone(j->fd);
        if (j->kind == SV_JOB_MERGE && !j->gone) {
            merges.push_back(&j->req);
            mergejobs.push_back(j);
        }
    }
    if (!merges.empty()) {
        std::vector<int> added;
        double t0 = SV_Now();
        bool ok = SV_StoreMerge(merges, &added);
        SV_MetricStore("merge", SV_Now() - t0);
        sv_lists_t world;
        if (!ok)
            SV_Log("store: merge failed: " + SV_StoreError());
        else    /* read once here, the table every merge of the batch is answered with */
            SV_StoreLists(-1, sv_verifiedonly, &world);
        for (size_t i = 0; i < mergejobs.size(); i++) {
            mergejobs[i]->answer = ok ? SV_OK : SV_STOREFAIL;
            mergejobs[i]->added = ok ? added[i] : 0;
            if (ok)
                SV_MetricMerge(added[i]);
        }
    }
    for (sv_job_t *j : batch) {
        if (j->kind != SV_JOB_REPLAY || j->gone)
            continue;
        j->answer = SV_StoreReplay(j->replay, j->demo, sv_opt.maxjobs);
        std::string().swap(j->demo);
        if (j->answer == SV_STOREFAIL)
            SV_Log("store: replay failed: " + SV_StoreError());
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
        std::vector<sv_job_t *> batch;
        {
            std::unique_lock<std::mutex> lock(sv_qlock);
            sv_qwake.wait(lock, [] { return !sv_queue.empty() || sv_qstop; });
            if (sv_queue.empty())
                break;
            while (!sv_queue.empty() && batch.size() < SV_BATCH) {
                batch.push_back(sv_queue.front());
                sv_queue.pop_front();
            }
        }
        sv_batchstart = SV_Now();
        SV_RunBatch(batch);
        sv_batchstart = 0;
        SV_VerifyWake();
        for (sv_job_t *j : batch)
            j->done(j);
    }
    SV_StoreClose();
}

static void SV_StoreStop(void)
{
    {
        std::lock_guard<std::mutex> lock(sv_qlock);
        sv_qstop = true;
        sv_qwake.notify_one();
    }
    if (sv_storethread.joinable())
        sv_storethread.join();
}

/* ---- merges per address ---- */

typedef struct {
    double tokens;
    double last;
} sv_bucket_t;

static std::mutex sv_ratelock;
static std::unordered_map<std::string, sv_bucket_t> sv_buckets;

/* Forgets the addresses whose allowance has filled up again. */
static void SV_RatePrune(void)
{
    double now = SV_Now();
    std::lock_guard<std::mutex> g(sv_ratelock);
    for (auto it = sv_buckets.begin(); it != sv_buckets.end();)
        if (it->second.tokens + (now - it->second.last) * sv_opt.rate / 60.0 >= sv_opt.rate)
            it = sv_buckets.erase(it);
        else
            ++it;
}

/* One merge from this address: false when its allowance is used up. */
bool SV_RateTake(const std::string &addr)
{
    if (sv_opt.rate <= 0)
        return true;
    double now = SV_Now();
    std::unique_lock<std::mutex> g(sv_ratelock);
    auto it = sv_buckets.find(addr);
    if (it == sv_buckets.end()) {
        if (sv_buckets.size() >= SV_MAXADDRESSES) {
            g.unlock();
            SV_RatePrune();
            g.lock();
        }
        if (sv_buckets.size() >= SV_MAXADDRESSES)
            return false;
        it = sv_buckets.insert({addr, {(double)sv_opt.rate, now}}).first;
    }
    sv_bucket_t &b = it->second;
    b.tokens += (now - b.last) * sv_opt.rate / 60.0;
    if (b.tokens > sv_opt.rate)
        b.tokens = sv_opt.rate;
    b.last = now;
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}

/* ---- start and end ---- */

static bool SV_ListenAddress(const QString &s, std::string *host, int *port)
{
    int colon = s.lastIndexOf(':');
    if (colon <= 0)
        return false;
    QString h = s.left(colon);
    if (h.startsWith('[') && h.endsWith(']'))
        h = h.mid(1, h.size() - 2);
    bool ok = false;
    uint p = s.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535 || !SV_Address(h.toStdString().c_str(), host))
        return false;
    *port = (int)p;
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
                             "PostgreSQL, where --worker processes do it).", "n", "0"});
    cl.addOption({"worker", "Only verify replays from the PostgreSQL store given by --db; no HTTP."});
    cl.addOption({"user", "Who runs the engine when this runs as root (default nobody).", "name", "nobody"});
    cl.addOption({"verify-seconds", "Wall-clock seconds one replay may take (default 120).", "n", "120"});
    cl.addOption({"verify-cpu", "Processor seconds one replay may take (default 60).", "n", "60"});
    cl.addOption({"verify-memory", "Address space of one replay in MB (default 1024).", "n", "1024"});
    cl.addOption({"max-jobs", "Replays waiting in the store before uploads are refused (default 500).", "n",
                  "500"});
    cl.addOption({"max-waiting", "Requests waiting for the store; more are answered busy at once (default 2000).",
                  "n", "2000"});
    cl.addOption({"replays-per-address", "Replays one address may have waiting (default 10).", "n", "10"});
    cl.addOption({"keep", "Entries kept of each level and country, the best first (default 100000).", "n",
                  "100000"});
    cl.addOption({"max-connections", "Open connections; more are refused at once (default: the descriptor "
                                     "limit less 256).", "n", "0"});
    cl.addOption({"max-per-address", "Open connections of one address (default 64; trusted proxies: no limit).",
                  "n", "64"});
    cl.addOption({"timeout", "Seconds a connection may take for a request's head, or stay silent (default 5).",
                  "n", "5"});
    cl.addOption({"upload-seconds", "Seconds a request with its body may take (default 60).", "n", "60"});
    cl.addOption({"max-uploads", "Request bodies received at once; more are refused at once (default 32).",
                  "n", "32"});
    cl.addOption({"threads", "HTTP worker threads (default 4).", "n", "4"});
    cl.addOption({"trusted-proxy", "A proxy whose last X-Forwarded-For address is the client's (repeatable).",
                  "address"});
    cl.process(app);
    if (!cl.positionalArguments().isEmpty()) {
        fprintf(stderr, "gackatron-scores: unexpected argument '%s' (see --help)\n",
                qPrintable(cl.positionalArguments()[0]));
        return false;
    }
    if (!SV_ListenAddress(cl.value("listen"), &sv_opt.http.host, &sv_opt.http.port)) {
        fprintf(stderr, "gackatron-scores: --listen wants address:port, not '%s'\n", qPrintable(cl.value("listen")));
        return false;
    }
    if (!SV_MaxPoints(cl.value("max-points"), sv_maxpoints)) {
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
    sv_verifiedonly = cl.isSet("verified-only");
    for (const QString &p : cl.values("trusted-proxy")) {
        std::string a;
        if (!SV_Address(p.toStdString().c_str(), &a)) {
            fprintf(stderr, "gackatron-scores: --trusted-proxy wants a numeric address, not '%s'\n", qPrintable(p));
            return false;
        }
        sv_opt.http.proxies.push_back(a);
    }
    sv_opt.worker = cl.isSet("worker");
    sv_opt.verify.db = sv_opt.db;
    sv_opt.verify.game = QDir(cl.value("game")).absolutePath().toStdString();
    sv_opt.verify.user = cl.value("user").toStdString();
    struct {
        const char *name;
        int min, *to;
        int most = 1000000;
    } nums[] = {{"workers", 0, &sv_opt.workers}, {"verify-seconds", 1, &sv_opt.verify.wallseconds},
                {"verify-cpu", 1, &sv_opt.verify.cpuseconds}, {"verify-memory", 64, &sv_opt.verify.memorymb},
                {"max-jobs", 0, &sv_opt.maxjobs}, {"max-waiting", 1, &sv_opt.maxwaiting},
                {"replays-per-address", 1, &sv_opt.replaysperaddress}, {"keep", 10, &sv_opt.keep},
                {"max-connections", 0, &sv_opt.http.maxconnections},
                {"max-per-address", 1, &sv_opt.http.maxperaddress}, {"timeout", 1, &sv_opt.http.timeout},
                {"upload-seconds", 1, &sv_opt.http.uploadseconds}, {"max-uploads", 1, &sv_opt.http.maxuploads},
                {"threads", 1, &sv_opt.http.threads, 64}};
    for (auto &n : nums) {
        *n.to = cl.value(n.name).toInt(&ok);
        if (!ok || *n.to < n.min || *n.to > n.most) {
            fprintf(stderr, "gackatron-scores: --%s wants a number from %d to %d\n", n.name, n.min, n.most);
            return false;
        }
    }
    bool pg = SV_StoreIsPostgres(sv_opt.db);
    if (!cl.isSet("workers"))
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

/* The soft descriptor limit raised to the hard one; the limit in force. */
static int SV_RaiseFiles(void)
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return 1024;
    rlim_t soft = rl.rlim_cur, hard = rl.rlim_max;
    FILE *f = hard == RLIM_INFINITY ? fopen("/proc/sys/fs/nr_open", "r") : NULL;
    unsigned long nr = 0;
    if (f && fscanf(f, "%lu", &nr) == 1)
        hard = nr;
    if (f)
        fclose(f);
    rl.rlim_cur = hard;
    if (soft < hard && setrlimit(RLIMIT_NOFILE, &rl) != 0)
        rl.rlim_cur = soft;
    SV_Log("descriptors: soft limit " + std::to_string(soft) + ", hard limit " + std::to_string(rl.rlim_max) +
           "; now " + std::to_string(rl.rlim_cur));
    return rl.rlim_cur > 1000000 ? 1000000 : (int)rl.rlim_cur;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);   /* the SQL drivers are plugins */
    QCoreApplication::setApplicationName("gackatron-scores");
    QCoreApplication::setApplicationVersion(SV_VERSION);
    setvbuf(stderr, NULL, _IOLBF, 0);
    /* keep freed memory for the next requests: handing it back to the
     * system after every request costs a TLB flush on every core; but a
     * demo's body (up to 2 MB) comes from the system and goes back to it at
     * once, and more than 8 MB free at a heap's end goes back, or a wave of
     * uploads would stay in the worker threads' heaps */
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    if (!SV_Options(app))
        return 2;
    signal(SIGPIPE, SIG_IGN);
    /* SIGTERM and SIGINT are taken by the main thread alone */
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    if (sv_opt.worker)
        return SV_WorkerMain();
    pthread_sigmask(SIG_BLOCK, &stop, NULL);
    int files = SV_RaiseFiles();
    if (sv_opt.http.maxconnections == 0)
        sv_opt.http.maxconnections = files > SV_RESERVEFILES + 16 ? files - SV_RESERVEFILES : 16;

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
    /* uploads are refused before their body while verification is off */
    if (sv_opt.workers > 0 && !SV_VerifyStart(sv_opt.verify, sv_opt.workers, &error))
        SV_Log("verify: verification is off, uploads are refused: " + error);
    int port = 0;
    if (!SV_HttpStart(sv_opt.http, &port, &error)) {
        fprintf(stderr, "gackatron-scores: cannot listen on %s:%d: %s\n", sv_opt.http.host.c_str(),
                sv_opt.http.port, error.c_str());
        SV_VerifyStop();
        SV_StoreStop();
        return 1;
    }
    std::string where = sv_opt.http.host.find(':') != std::string::npos ? "[" + sv_opt.http.host + "]"
                                                                          : sv_opt.http.host;
    SV_Log("gackatron-scores " SV_VERSION " listening on " + where + ":" + std::to_string(port) + ", store " +
           SV_StoreName(sv_opt.db) + "; at most " + std::to_string(sv_opt.http.maxconnections) + " connections");

    double pruned = SV_Now();
    for (;;) {
        struct timespec tick = {0, 250 * 1000 * 1000};
        if (sigtimedwait(&stop, NULL, &tick) > 0)
            break;
        SV_HttpTick();
        if (SV_Now() - pruned > 60) {
            SV_RatePrune();
            pruned = SV_Now();
        }
    }
    SV_Log("stopping");
    int left = SV_HttpStop(SV_STOPSECONDS);
    SV_StoreStop();
    SV_VerifyStop();
    if (left) {
        /* the library cannot stop while requests wait for the store */
        SV_Log("stopped, " + std::to_string(left) + " requests unanswered");
        _exit(0);
    }
    SV_Log("stopped");
    return 0;
}
