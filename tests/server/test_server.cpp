/* The score server as a real process: launcher exchange, hostile requests, a kill, a large store, PostgreSQL, its page in a browser. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <QtSql>

#include "l_testapp.h"
#include "sv_testserver.h"

static std::vector<std::string> Names(const HighscoreTable &t, int level)
{
    std::vector<std::string> v;
    for (int i = 0; i < HS_ENTRIES && t.e[level][i].points > 0; i++)
        v.push_back(t.e[level][i].name + " " + std::to_string(t.e[level][i].points));
    return v;
}

static HighscoreTable WorldTable(int port)
{
    std::string body;
    HighscoreTable t;
    HS_Fill(&t, "", 0);
    EXPECT_EQ(SV_Get(port, SV_TopTen(44, false, true, ""), &body), 200);
    EXPECT_TRUE(UnpackTable(body, &t)) << body;
    return t;
}

struct LauncherExchange : L_Fresh {
    ScoreServer server;
    void SetUp() override
    {
        L_Fresh::Start(44);
        Open();
        mf.comboIMaps->setCurrentIndex(0);
        ASSERT_TRUE(server.Start()) << server.log;
        ScoreServerHost = "127.0.0.1:" + std::to_string(server.port);
    }
};

TEST_F(LauncherExchange, TwoLaunchersMergeAndARestartKeepsTheLists)
{
    HighscoreTable a, b, c;
    for (HighscoreTable *t : {&a, &c})
        HS_Fill(t, "unknown", 0);
    HS_Fill(&b, "неизвестно", 0);
    a.e[0][0] = {"Jürgen", 500};
    a.e[0][1] = {"Ada", 300};
    b.e[0][0] = {"Дима", 400};      /* equal points, two players */
    b.e[0][1] = {"Саша", 400};
    b.e[0][2] = {"Ada", 300};
    b.e[3][0] = {"Bob", 50};
    auto exchange = [this](const HighscoreTable &local, int country) {
        ScoreServerHost = "127.0.0.1:" + std::to_string(server.port);
        LocalTable = local;
        LocaleCountry = country;
        HS_Fill(&InternetTable, "old", 0);
        int before = l_messagecount;
        buttonInternetClick();
        EXPECT_EQ(l_messagecount, before) << l_lastcaption << ": " << l_lasttext;
    };
    std::vector<std::string> merged = {"Jürgen 500", "Дима 400", "Саша 400", "Ada 300"};
    exchange(a, 49);
    EXPECT_EQ(Names(InternetTable, 0), std::vector<std::string>({"Jürgen 500", "Ada 300"}));
    EXPECT_EQ(mf.ihn[HS_ENTRIES - 1]->text().toStdString(), Lang(205)) << "an empty place shows the default name";
    exchange(b, 7);
    EXPECT_EQ(Names(InternetTable, 0), merged);
    /* the launcher restarts: its settings file gives both lists back letter for letter */
    ASSERT_TRUE(L_StoreSettings(d / "restart.ini"));
    HS_Fill(&LocalTable, "x", 0);
    HS_Fill(&InternetTable, "x", 0);
    LoadSettings(d / "restart.ini");
    EXPECT_EQ(Names(LocalTable, 0), std::vector<std::string>({"Дима 400", "Саша 400", "Ada 300"}));
    EXPECT_EQ(LocalTable.e[0][9].name, "неизвестно");
    EXPECT_EQ(Names(InternetTable, 0), merged);
    exchange(a, 49);
    EXPECT_EQ(Names(InternetTable, 0), merged);

    EXPECT_EQ(server.Stop(), 0) << server.log;
    EXPECT_EQ(server.log.find("val="), std::string::npos) << server.log;
    ASSERT_TRUE(server.Start()) << server.log;
    exchange(c, 44);
    EXPECT_EQ(Names(InternetTable, 0), merged);
    EXPECT_EQ(Names(InternetTable, 3), std::vector<std::string>({"Bob 50"}));
    for (int r = 0; r < HS_ROWS; r++)
        EXPECT_NE(InternetTable.e[r][HS_ENTRIES - 1].name, "old") << "row " << r << " not replaced";
    std::string page, json;
    ASSERT_EQ(SV_Get(server.port, "/", &page), 200);
    ASSERT_EQ(SV_Get(server.port, "/scores.json?level=0", &json), 200);
    for (std::string n : {"Jürgen", "Дима", "Саша"}) {
        EXPECT_NE(page.find(">" + n + "<"), std::string::npos) << n;
        EXPECT_NE(json.find("{\"name\":\"" + n + "\",\"points\":"), std::string::npos) << n << json;
    }
}

TEST_F(LauncherExchange, KeptDemoOfAListedEntryIsSentOnceAndVerified)
{
    std::string demo;
    if (!gk::ReadFile(std::string(GK_BINARY_DIR) + "/bench/heaviest.dem", &demo) || demo.size() < 40)
        GTEST_SKIP() << "no standard demo built";
    gk::ProcResult r = gk::RunProcess({gk::DistDir() + "/vexengine", "-game", "data", "-verifydemo",
                                       std::string(GK_BINARY_DIR) + "/bench/heaviest.dem"}, gk::DistDir());
    int level = demo[16], points = 0;
    ASSERT_EQ(sscanf(r.out.c_str(), "$$score %d", &points), 1) << r.out << r.err;
    ASSERT_GT(points, 1);
    DemoDir = d / "demos";
    gk::MakeDirs(DemoDir);
    std::string kept = DemoDir + "/level" + std::to_string(level) + "-" + std::to_string(points) + "-20260101-120000";
    std::string other = DemoDir + "/level" + std::to_string(level) + "-" + std::to_string(points - 1) +
                        "-20260101-120500.dem";
    gk::WriteFile(kept + ".dem", demo);
    gk::WriteFile(other, demo);
    HS_Fill(&LocalTable, "unknown", 0);
    LocalTable.e[level][0] = {"Jürgen", points};
    LocalTable.e[level][1] = {"Ada", points - 1};
    std::string body;
    std::vector<SV_Entry> better;       /* Ada falls out of the server's ten */
    for (int i = 0; i < 9; i++)
        better.push_back({level, "s" + std::to_string(i), points + 1 + i});
    ASSERT_EQ(SV_Get(server.port, SV_TopTen(44, true, false, SV_PackEntries(better)), &body), 200);
    int before = l_messagecount;
    std::set<std::string> shown;    /* the status line, looked at on every pass of the event loop */
    QTimer look;
    look.callOnTimeout([&shown] { shown.insert(mf.labelStatus->text().toStdString()); });
    look.start(0);
    for (int round = 0; round < 2; round++) {
        buttonInternetClick();
        for (int i = 0; i < 200 && L_Uploading(); i++, usleep(20000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(!L_Uploading() && mf.labelStatus->text().isEmpty());
    }
    std::string sending = Lang(233);  /* "... #1 of #2 ...": the one demo of the first round */
    EXPECT_TRUE(shown.count(sending.replace(sending.find("#1"), 2, "1").replace(sending.find("#2"), 2, "1"))) << sending;
    EXPECT_EQ(l_messagecount, before) << l_lastcaption << ": " << l_lasttext;
    EXPECT_TRUE(access((kept + ".sent.dem").c_str(), F_OK) == 0 && access(other.c_str(), F_OK) == 0) << "sent, renamed; the other kept";
    std::string want = "{\"name\":\"Jürgen\",\"points\":" + std::to_string(points) + ",";
    for (int i = 0; i < 300 && body.find(want) == std::string::npos; i++, usleep(100000))
        ASSERT_EQ(SV_Get(server.port, "/scores.json?level=" + std::to_string(level) + "&verified=1", &body), 200);
    EXPECT_NE(body.find(want), std::string::npos) << body;
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(SV_Count(server.log, "POST /replay?game=gackatron&level=" + std::to_string(level) + "&name=J%C3%BCrgen&points=" +
                                    std::to_string(points) + "&country="), 1u) << server.log;
    EXPECT_EQ(SV_Count(server.log, "POST "), 1u) << server.log;
}

/* A server that cannot verify refuses a kept demo: the player reads the server's own words. */
TEST_F(LauncherExchange, ARefusedDemoIsToldInTheServersWords)
{
    gk::TempDir nogame;
    ASSERT_EQ(server.Stop(), 0);
    ASSERT_TRUE(server.Start({"--game", nogame.path})) << server.log;
    ScoreServerHost = "127.0.0.1:" + std::to_string(server.port);
    DemoDir = d / "demos";
    gk::MakeDirs(DemoDir);
    gk::WriteFile(DemoDir + "/level0-500-20260101-120000.dem", std::string(64, 'x'));
    HS_Fill(&LocalTable, "unknown", 0);
    LocalTable.e[0][0] = {"Ada", 500};
    l_lasttext.clear();
    buttonInternetClick();
    for (int i = 0; i < 200 && (L_Uploading() || l_lasttext.empty()); i++, usleep(20000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(l_lastcaption + ": " + l_lasttext, "Highscores: This server does not check recordings at present, so "
                                                  "yours was not taken. Your scores are listed as before.");
}

TEST(ScoreServer, HostileRequestsAreRefusedAndChangeNothing)
{
    ScoreServer server;
    ASSERT_TRUE(server.Start({"--max-points", "100000"})) << server.log;
    std::string good = SV_PackEntries({{0, "Ada", 500}}), body;
    ASSERT_EQ(SV_Get(server.port, SV_TopTen(44, true, false, good), &body), 200);
    EXPECT_EQ(SV_AddedIn(body), 1) << body;
    HighscoreTable before = WorldTable(server.port);

    std::string crc = good, digit = good;
    crc[9] = crc[9] == '0' ? '1' : '0';
    digit[good.size() / 2] = digit[good.size() / 2] == '0' ? '1' : '0';
    std::string listing = SV_Listing("0 zero\n-5 minus\n7    \n7 \x01\x02\x7f\n100001 over\n");
    /* what: answer (the start of the body), request */
    std::vector<std::pair<const char *, std::string>> cases = {
        {"MSG:Bestenliste:", SV_TopTen(49, true, true, std::string(64, 'G'))},     /* bad hex */
        {"MSG:Highscores:", SV_TopTen(44, true, true, good.substr(1))},            /* odd length */
        {"MSG:\xD0\xE5\xEA\xEE\xF0\xE4\xFB:", SV_TopTen(7, true, true, crc)},         /* in Windows-1251 */
        {"MSG:Highscores:", SV_TopTen(1, true, true, digit)},                      /* damaged stream */
        {"MSG:", "/topten.php?game=gackatron&merge=1&country=49"},                 /* no val */
        {"MSG:", "/topten.php?game=other&merge=1&getlist=1&country=49&val=" + good},
        {"MSG:", "/topten.php?game=gackatron&merge=1&country=4'9&val=" + good},
        {"MSG:", "/topten.php?game=gackatron&merge=yes&country=49&val=" + good},
        {"MSG:Highscores:Thank you, your list has arrived. New entries: 0.", SV_TopTen(44, true, false, SV_RawPack(listing))},
    };
    /* packed texts that lie about their sizes or hold too little */
    std::string plain = SV_Listing(""), cut;
    uint32_t n = (uint32_t)plain.size(), sum = SV_Crc(plain);
    cut = plain.substr(0, n - 4);
    for (const std::string &lie : {SV_RawPack(plain, 0xffffffffu, sum), SV_RawPack(plain, 0x7fffffffu, sum),
                                   SV_RawPack(plain, n * 4, sum), SV_RawPack(plain, n + 3, sum), SV_RawPack(plain, 100, sum),
                                   SV_RawPack(plain, 100, SV_Crc(plain.substr(0, 100))), SV_Hex(std::string(8, '\0')),
                                   std::string(16, 'F'), SV_RawPack(plain) + std::string(2 * HS_BLOCKSIZE, '0'),
                                   SV_RawPack(cut), SV_RawPack(cut + "5xname_5\n"), SV_RawPack(cut + "x name\n"),
                                   SV_RawPack(cut + "99999999999 n\n")})
        cases.push_back({"MSG:Highscores:", SV_TopTen(44, true, true, lie)});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second.substr(0, 120));
        int status = SV_Get(server.port, c.second, &body);
        EXPECT_EQ(body.substr(0, strlen(c.first)), c.first);
        EXPECT_TRUE(status == -1 || (status == 200 && body.compare(0, 4, "MSG:") == 0) || status >= 400)
            << status << " " << body.substr(0, 200);
        EXPECT_EQ(Names(WorldTable(server.port), 0), Names(before, 0));
    }

    /* names that are text, not statements or markup; bytes Windows-1252 leaves undefined */
    listing = SV_Listing("90 x'); DROP TABLE scores; --\n80 O'Brien\"; --\n70 <script>x\n"
                         "60 a\x81\x8D" "b\n50 \xA0 Zo\xEB \n");
    ASSERT_EQ(SV_Get(server.port, SV_TopTen(44, true, true, SV_RawPack(listing)), &body), 200);
    HighscoreTable t;
    ASSERT_TRUE(UnpackTable(body, &t)) << body;
    EXPECT_EQ(Names(t, 0), std::vector<std::string>({"Ada 500", "x'); DROP TA 90", "O'Brien\"; -- 80",
                                                      "<script>x 70", "a??b 60", "Zoë 50"}));
    /* invisible and direction-changing characters are dropped, those beside each range kept */
    listing = SV_Listing("40 a\x7F\xC2\x9F\u200B\u200F\u2028\u202E\u2066\u2069\uFEFF" "b\n"
                         "30 ~\u200A\u2010\u2027\u202F\u2065\u206A\uFEFE\n", HS_CHARSETLINE "\n");
    ASSERT_EQ(SV_Get(server.port, SV_TopTen(44, true, true, SV_RawPack(listing)), &body), 200);
    ASSERT_TRUE(UnpackTable(body, &t)) << body;
    std::vector<std::string> names = Names(t, 0);
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              std::vector<std::string>({"ab 40", "~\u200A\u2010\u2027\u202F\u2065\u206A\uFEFE 30"}));
}

/* Three merges a minute from one address: the third is taken, the fourth told to wait and
 * changes nothing; points up to a level's maximum are stored, one more are not. */
TEST(ScoreServer, RateAndPointsLimitsAtTheirEdges)
{
    ScoreServer server;
    ASSERT_TRUE(server.Start({"--rate", "3", "--max-points", "1000,1,1,1,1,1,1,5"})) << server.log;
    const SV_Entry merges[] = {{0, "at", 1000}, {7, "over", 6}, {7, "third", 5}, {0, "fourth", 6}};
    std::string body;
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(SV_Get(server.port, SV_TopTen(44, true, false, SV_PackEntries({merges[i]})), &body), 200);
        EXPECT_EQ(body.find("Too many exchanges") != std::string::npos, i == 3) << i << " " << body;
    }
    HighscoreTable t = WorldTable(server.port);
    EXPECT_EQ(Names(t, 0), std::vector<std::string>({"at 1000"}));
    EXPECT_EQ(Names(t, 7), std::vector<std::string>({"third 5"}));
}

/* Each limit takes its least sensible value (a second, a connection, a replay, a point, none waiting, one waiting request,
 * no worker, no rate or connection limit, the ten of a list, the game's 64 MB) and refuses one below it, naming the option;
 * past the top, a port past 65535 and 65 HTTP threads (64 are taken) too. */
TEST(ScoreServer, StartTakesLimitsAtTheirLeastAndRefusesOneBelowOrAFileThatIsNoStore)
{
    const std::vector<std::pair<std::string, int>> least = {{"verify-seconds", 1}, {"verify-cpu", 1}, {"verify-memory", 64},
        {"replays-per-address", 1}, {"keep", 10}, {"timeout", 1}, {"max-per-address", 1}, {"upload-seconds", 1}, {"max-uploads", 1},
        {"threads", 1}, {"max-points", 1}, {"max-jobs", 0}, {"max-waiting", 1}, {"workers", 0}, {"rate", 0},
        {"max-connections", 0}};
    std::vector<std::string> args;
    for (const auto &[name, n] : least) {
        args.insert(args.end(), {"--" + name, std::to_string(n)});
        gk::TempDir d;
        gk::ProcResult r = gk::RunProcess({gk::DistDir() + "/gackatron-scores", "--db", d / "s.sqlite", "--" + name,
                                           std::to_string(n - 1)}, d.path, {}, 20);
        EXPECT_NE(r.err.find("--" + name + " wants a number from " + std::to_string(n) + " "), std::string::npos)
            << r.err;
    }
    for (const std::vector<std::string> &past : {std::vector<std::string>{"--listen", "127.0.0.1:65536"}, {"--threads", "65"}}) {
        gk::TempDir d;
        gk::ProcResult r = gk::RunProcess({gk::DistDir() + "/gackatron-scores", "--db", d / "s.sqlite", past[0], past[1]}, d.path, {}, 10);
        EXPECT_NE(r.err.find(past[0] + (past[0] == "--listen" ? " wants" : " wants a number from 1 to 64")), std::string::npos) << r.err;
    }
    gk::TempDir nodb;   /* a store file that is no database is told as such */
    gk::WriteFile(nodb / "s.sqlite", std::string(200, 'w'));
    gk::ProcResult r = gk::RunProcess({gk::DistDir() + "/gackatron-scores", "--db", nodb / "s.sqlite"}, nodb.path, {}, 10);
    EXPECT_TRUE(r.status != 0 && r.err.find("s.sqlite: statement: file is not a database") != std::string::npos) << r.err;
    args.insert(args.end(), {"--threads", "64"});
    ScoreServer server;
    EXPECT_TRUE(server.Start(args)) << server.log;
}

/* Older launchers pack names in their system's code page: Windows-1251 on a Russian system
 * (country 7), Windows-1252 elsewhere.  Each table is read letter for letter and answered in
 * its sender's code page, without the UTF-8 line. */
TEST(ScoreServer, OlderLaunchersTablesInTheirCodePages)
{
    ScoreServer server;
    ASSERT_TRUE(server.Start()) << server.log;
    std::string body;
    const struct { int country; const char *lines; int cp; std::vector<std::string> back; const char *thanks; } rows[] = {
        {7, "900 \xC4\xE8\xEC\xE0\n800 \x80\xBF\xC0\xFF\n", 1251, {"Дима 900", "ЂїАя 800"}, "MSG:\xD0\xE5\xEA\xEE\xF0\xE4\xFB:"},
        {49, "700 J\xFCrgen\n600 \x80\x9F\xA0\xFF\n", 1252, {"???? 900", "???? 800", "Jürgen 700", "€Ÿ\u00A0ÿ 600"}, " Eintr\xE4ge: 0."}};
    for (const auto &r : rows) {
        std::string table = SV_RawPack(SV_Listing(r.lines));
        ASSERT_EQ(SV_Get(server.port, SV_TopTen(r.country, true, true, table), &body), 200);
        HighscoreTable t;
        int found = 0;
        ASSERT_TRUE(UnpackTable(body, &t, r.cp, &found)) << body;
        EXPECT_TRUE(found == r.cp && Names(t, 0) == r.back) << found;
        /* the answer says which code page it is in: the table, a refusal and a merge's thanks (the last) alike */
        std::string charset = "charset=windows-" + std::to_string(r.cp) + "\r\n", answer;
        for (const std::string &target : {SV_TopTen(r.country, true, true, table), SV_TopTen(r.country, true, true, "00"),
                                           SV_TopTen(r.country, true, false, table)}) {
            answer = SV_Raw(server.port, "GET " + target + " HTTP/1.0\r\n\r\n");
            EXPECT_NE(answer.find(charset), std::string::npos) << answer.substr(0, 300);
        }
        EXPECT_NE(answer.find(r.thanks), std::string::npos) << answer;
    }
    EXPECT_NE(SV_Raw(server.port, "GET " + SV_TopTen(44, false, true, "") + " HTTP/1.0\r\n\r\n").find("charset=utf-8\r\n"),
              std::string::npos);
}

/* Every entry the SQL store holds, as "name points"; a port: PostgreSQL there. */
static std::set<std::string> StoredNames(const std::string &db, int port = 0)
{
    std::set<std::string> names;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(port ? "QPSQL" : "QSQLITE", "check");
        c.setDatabaseName(QString::fromStdString(db));
        c.setHostName("127.0.0.1");
        c.setPort(port);
        c.setUserName("gk");
        EXPECT_TRUE(c.open());
        QSqlQuery q("SELECT name, points FROM scores", c);
        while (q.next())
            names.insert(q.value(0).toString().toStdString() + " " + q.value(1).toString().toStdString());
        c.close();
    }
    QSqlDatabase::removeDatabase("check");
    return names;
}

/* Clients merging one new entry each (and shared ones that all send); the names whose merge was answered. */
struct Burst {
    std::mutex lock;
    std::set<std::string> answered;
    std::atomic<int> added{0}, failures{0};
    std::vector<std::thread> threads;
    void Run(int clients, int merges, const std::vector<int> &ports, int shared = 0, const std::string &prefix = "c")
    {
        for (int t = 0; t < clients; t++)
            threads.emplace_back([=, this] {
                for (int i = 0; i < merges; i++) {
                    std::string name = prefix + std::to_string(t) + "m" + std::to_string(i), body;
                    std::vector<SV_Entry> e = {{i % HS_ROWS, name, 1000 + i}};
                    for (int k = 0; k < shared; k++)
                        e.push_back({k % HS_ROWS, "shared" + std::to_string(k), 77 + (i + k) % 3});
                    int s = SV_Get(ports[(t + i) % ports.size()], SV_TopTen(44, true, false, SV_PackEntries(e)), &body);
                    int n = s == 200 ? SV_AddedIn(body) : -1;
                    if (n < 1 && shared == 0)
                        return;     /* the server is gone */
                    failures += n < 0;
                    added += n;
                    std::lock_guard<std::mutex> g(lock);
                    answered.insert(name + " " + std::to_string(1000 + i));
                }
            });
    }
    void Join()
    {
        for (auto &t : threads)
            t.join();
        threads.clear();
    }
};

/* Killed: every answered merge is stored; stopped (SIGTERM): every stored merge is answered too. */
TEST(ScoreServer, KilledOrStoppedInABurstKeepsEveryAnsweredMerge)
{
    ScoreServer server;
    ASSERT_TRUE(server.Start({"--rate", "0"})) << server.log;
    Burst b;
    b.Run(6, 400, {server.port});
    for (int i = 0; i < 200 && b.added < 150; i++)
        usleep(20000);
    /* the log is copied into the file while merges go on: a copy of the file alone holds scores */
    std::string alone = server.dir / "alone.sqlite";
    for (int i = 0; i < 100 && StoredNames(alone).empty(); i++, usleep(20000))
        std::filesystem::copy_file(server.dir / "scores.sqlite", alone, std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(StoredNames(alone).empty()) << "no checkpoint in 2 s";
    server.Kill();
    b.Join();
    EXPECT_GT(b.answered.size(), 20u);
    ASSERT_TRUE(server.Start({"--rate", "0"})) << server.log;
    std::set<std::string> stored = StoredNames(server.dir / "scores.sqlite");
    for (const std::string &n : b.answered)
        EXPECT_TRUE(stored.count(n)) << n << " was answered but is not stored";
    Burst c;
    c.Run(6, 400, {server.port}, 0, "t");
    for (int i = 0; i < 200 && c.added < 150; i++)
        usleep(20000);
    EXPECT_EQ(server.Stop(), 0) << server.log;
    c.Join();
    std::set<std::string> stopped;
    for (const std::string &n : StoredNames(server.dir / "scores.sqlite"))
        if (n[0] == 't')
            stopped.insert(n);
    EXPECT_GE(c.answered.size(), 150u);
    EXPECT_EQ(stopped, c.answered);
}

TEST(ScoreServerPostgres, TwoServersTakeConcurrentMergesExactlyOnce)
{
    if (!SV_HavePostgres())
        GTEST_SKIP() << "no PostgreSQL binaries";
    Postgres pg;
    ASSERT_TRUE(pg.Start()) << "PostgreSQL did not start, see " << pg.dir;
    std::string url = "postgresql://gk:hidden@127.0.0.1:" + std::to_string(pg.port) + "/postgres", body;
    ScoreServer one, two;
    ASSERT_TRUE(one.Start(one.dir.path, {"--db", url, "--rate", "0"})) << one.log;
    ASSERT_TRUE(two.Start(two.dir.path, {"--db", url, "--rate", "0"})) << two.log;
    Burst b;
    b.Run(12, 25, {one.port, two.port}, 6);
    b.Join();
    EXPECT_EQ(b.failures, 0);
    /* 300 entries of their own and 6 shared ones in 3 kinds, each stored and counted once */
    std::set<std::string> stored = StoredNames("postgres", pg.port);
    EXPECT_TRUE(b.added == 12 * 25 + 6 * 3 && stored.size() == (size_t)b.added) << b.added << " added, stored " << stored.size();
    for (const std::string &n : b.answered)
        EXPECT_TRUE(stored.count(n)) << n;
    ASSERT_EQ(SV_Get(two.port, "/", &body), 200);
    EXPECT_NE(body.find(">United Kingdom (" + std::to_string(stored.size()) + ")<"), std::string::npos) << body;
    EXPECT_EQ(one.log.find("hidden"), std::string::npos) << "the log shows the store's password: " << one.log;
}

/* A store as the version before kept it: n entries over six levels, one in
 * 97 verified and at the bottom of its level, and the given rows. */
static void OldStore(const std::string &file, int n, const std::string &rows)
{
    {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "old");
        c.setDatabaseName(QString::fromStdString(file));
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        for (const std::string &sql : std::vector<std::string>{"CREATE TABLE gk_schema (version INTEGER NOT NULL)", "INSERT INTO gk_schema VALUES (2)",
                                "CREATE TABLE scores (id INTEGER PRIMARY KEY, level INTEGER NOT NULL, name VARCHAR(64) NOT NULL,"
                                " points INTEGER NOT NULL, country INTEGER NOT NULL, received BIGINT NOT NULL, verified INTEGER"
                                " NOT NULL DEFAULT 0, CONSTRAINT scores_entry UNIQUE (level, name, points))",
                                "CREATE TABLE replay (id INTEGER PRIMARY KEY, level INTEGER NOT NULL, name VARCHAR(64) NOT NULL,"
                                " points INTEGER NOT NULL, demo BLOB NOT NULL, received BIGINT NOT NULL, taken INTEGER NOT NULL DEFAULT 0)",
                                n ? "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x + 1 < " + std::to_string(n) +
                                ") INSERT INTO scores SELECT NULL, x % 6, 'e' || x, CASE WHEN x % 97 = 0 THEN 1 + x % 90 ELSE 100 + x END,"
                                " 44, 0, x % 97 = 0 FROM c" : "", rows})
            ASSERT_TRUE(sql.empty() || q.exec(QString::fromStdString(sql))) << sql << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase("old");
}

TEST(ScoreServer, VerifiedPagesInParallelLeaveMergesOnTime)
{
    ScoreServer server;
    OldStore(server.dir / "scores.sqlite", 300000, "");
    ASSERT_TRUE(server.Start({"--rate", "0"})) << server.log;
    std::atomic<bool> stop{false};
    std::atomic<int> pages{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 16; i++)
        readers.emplace_back([&, i] {
            for (std::string b; !stop;)
                pages += SV_Get(server.port, i % 2 ? "/?verified=1" : "/scores.json?level=3&verified=1", &b) == 200;
        });
    std::string body;
    for (int i = 0; i < 5 && !HasFailure(); i++) {
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(SV_Get(server.port, SV_TopTen(44, true, true, SV_PackEntries({{0, "m" + std::to_string(i), 50}})), &body), 200);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(took, 3.0) << "merge " << i << " waited behind the pages";
        HighscoreTable t;
        EXPECT_TRUE(UnpackTable(body, &t)) << body;
    }
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_GT(pages, 16);
    auto t0 = std::chrono::steady_clock::now();     /* a page may be a second old */
    while (SV_Get(server.port, "/?country=44&verified=1", &body) == 200 && body.find(">United Kingdom (300005)<") == std::string::npos &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(body.find(">United Kingdom (300005)<"), std::string::npos) << "the five merges within 3 s on the page";
    EXPECT_EQ(SV_Count(body, "&#10004;</td>"), 60u);       /* ten verified in each of six levels */
}

TEST(ScoreServer, KeepsTheBestOfEachLevelAndCountry)
{
    ScoreServer server;
    ASSERT_TRUE(server.Start({"--rate", "0", "--keep", "10"})) << server.log;
    std::vector<SV_Entry> ten;
    std::set<std::string> want = {"d?e 1"};    /* a byte that is no UTF-8 is kept as a question mark */
    for (int i = 0; i < 10; i++) {
        ten.push_back({2, "k" + std::to_string(i), 100 + i});
        want.insert("k" + std::to_string(i) + " " + std::to_string(100 + i));
    }
    std::string body;
    for (const auto &m : std::vector<std::pair<int, std::vector<SV_Entry>>>{{44, ten}, {49, {{2, "d\xFF" "e", 1}}}, {44, {{2, "low", 99}}}})
        ASSERT_EQ(SV_Get(server.port, SV_TopTen(m.first, true, false, SV_PackEntries(m.second)), &body), 200);
    EXPECT_EQ(StoredNames(server.dir / "scores.sqlite"), want) << "ten kept, the eleventh (the worst) not, another country's own";
    ASSERT_EQ(SV_Get(server.port, SV_TopTen(44, true, false, SV_PackEntries({{2, "top", 500}})), &body), 200);
    want.erase("k0 100");
    want.insert("top 500");
    EXPECT_EQ(StoredNames(server.dir / "scores.sqlite"), want) << "a better one takes the place of the worst";
    /* a store far over a lowered --keep loses at most 200 a merge: a level 201 over keeps one more */
    ScoreServer old;
    OldStore(old.dir / "scores.sqlite", 1255, "");      /* 210 entries on level 0, 209 on level 1 */
    ASSERT_TRUE(old.Start({"--rate", "0", "--keep", "10"})) << old.log;
    ASSERT_EQ(SV_Get(old.port, SV_TopTen(44, true, false, SV_PackEntries({{0, "n0", 1 << 30}, {1, "n1", 1 << 30}})), &body), 200);
    EXPECT_EQ(StoredNames(old.dir / "scores.sqlite").size(), 1255u + 2 - 200 - 200);
}

static gk::ProcResult Chromium(const gk::TempDir &d, const std::vector<std::string> &args, const std::string &url)
{
    std::vector<std::string> argv = {"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                     "--disable-quic", "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--user-data-dir=" + d / "chromium"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(url);
    return gk::RunProcess(argv, d.path, {"HOME=" + d.path}, 120);
}

/* The page as a browser shows it: every name text, the game's six levels by name, the reader's language. */
TEST(ScorePage, BrowserShowsNamesAsTextAndTheGamesLevels)
{
    ScoreServer server;
    /* countries by the international telephone plan, one entry each on a level the page does not show */
    std::vector<std::pair<std::string, std::string>> plan;
    std::istringstream in("1 USA / Canada|20 Egypt|27 South Africa|30 Greece|31 Netherlands|32 Belgium|33 France|34 Spain|"
                          "36 Hungary|39 Italy|40 Romania|41 Switzerland|43 Austria|45 Denmark|46 Sweden|47 Norway|48 Poland|"
                          "52 Mexico|54 Argentina|55 Brazil|61 Australia|64 New Zealand|81 Japan|82 South Korea|86 China|"
                          "90 Turkey|91 India|351 Portugal|352 Luxembourg|353 Ireland|354 Iceland|358 Finland|370 Lithuania|"
                          "371 Latvia|372 Estonia|375 Belarus|380 Ukraine|385 Croatia|386 Slovenia|420 Czechia|421 Slovakia|"
                          "972 Israel|999 +999");
    for (std::string c; std::getline(in, c, '|');)
        plan.push_back({c.substr(0, c.find(' ')), c.substr(c.find(' ') + 1)});
    std::string rows = "INSERT INTO scores VALUES (1, 0, 'Jürgen', 900, 49, 0, 0), (2, 0, 'Дима', 850, 7, 0, 1),"
                       " (3, 0, '<script>x', 800, 49, 0, 0), (4, 0, '<b>bold</b>', 700, 49, 0, 0),"
                       " (5, 2, 'A&B', 60, 44, 0, 0), (6, 7, 'Zed', 5, 44, 0, 0)";
    for (auto &[code, name] : plan)
        rows += ", (NULL, 7, 'c', " + code + ", " + code + ", 0, 0)";
    OldStore(server.dir / "scores.sqlite", 0, rows);
    ASSERT_TRUE(server.Start({"--game", gk::DistDir()})) << server.log;
    std::vector<std::string> levels;       /* "1. Morning on the Farm", as the launcher lists them */
    std::string russian;                    /* the first level's name in Russian */
    for (int l = 0; l < 6; l++) {
        std::string src;
        ASSERT_TRUE(gk::ReadFile(gk::SourceDir() + "/tools/content/levels/script" + std::to_string(l) + ".txt", &src));
        for (const char *key : {"\nname ", "\nname.7 "}) {
            size_t at = src.find(key);
            if (at == std::string::npos)
                continue;
            at = src.find_first_not_of(' ', at + strlen(key));
            std::string name = std::to_string(l + 1) + ". " + src.substr(at, src.find('\n', at) - at);
            if (key[5] == ' ')
                levels.push_back(name);
            else if (l == 0)
                russian = name;
        }
    }
    ASSERT_FALSE(russian.empty());
    std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/", body;
    /* the least country number, held by no list: shown chosen alone among the countries, with none of their entries */
    ASSERT_EQ(SV_Get(server.port, "/?country=0", &body), 200);
    EXPECT_NE(body.find("class=\"on\" href=\"/?country=0\""), std::string::npos) << body;
    EXPECT_TRUE(SV_Count(body, "class=\"on\"") == 1 && body.find(">900<") == std::string::npos) << body;
    for (auto &[code, name] : plan)
        EXPECT_NE(body.find("href=\"/?country=" + code + "\">" + name + " (1)</a>"), std::string::npos) << code;
    /* the browser's first language by weight, then by order, with a region or without */
    for (auto [accept, lang] : {std::pair{"ru-RU;q=1, de, en", "ru"}, {"xx, de;q=0.8, en-GB;q=0.8", "de"}})
        EXPECT_NE(SV_Raw(server.port, "GET / HTTP/1.0\r\nAccept-Language: " + std::string(accept) + "\r\n\r\n")
                      .find("<html lang=\"" + std::string(lang) + "\""), std::string::npos) << accept;
    EXPECT_NE(body.find(">English</a> &middot; <a href=\"/?country=0&amp;lang=de\">Deutsch</a> &middot; "), std::string::npos);
    ASSERT_EQ(SV_Get(server.port, "/?country=0&lang=de", &body), 200);     /* that link, followed */
    EXPECT_NE(body.find("<html lang=\"de\""), std::string::npos) << body.substr(0, 300);
    if (access("/usr/bin/chromium", X_OK) != 0)
        GTEST_SKIP() << "no chromium";
    gk::ProcResult dom = Chromium(server.dir, {"--dump-dom"}, url);
    ASSERT_EQ(dom.status, 0) << dom.err;
    for (const char *want : {">Jürgen<", ">Дима<", "&lt;script&gt;x", "&lt;b&gt;bold&lt;/b&gt;", "A&amp;B", ">Germany (3)<",
                             ">Russia (1)<", ">United Kingdom (", ">900<", "<html lang=\"en\"", ">Germany<"})
        EXPECT_NE(dom.out.find(want), std::string::npos) << want;
    for (const std::string &name : levels)
        EXPECT_NE(dom.out.find("<h2>" + name), std::string::npos) << name;
    EXPECT_EQ(SV_Count(dom.out, "<section>"), 6u) << "the game's six levels, not the table's eight";
    for (const char *never : {"Zed", "<script", "<b>"})
        EXPECT_EQ(dom.out.find(never), std::string::npos) << never;
    /* a Russian reader's browser: the page in Russian; one country's lists */
    dom = Chromium(server.dir, {"--dump-dom", "--accept-lang=ru"}, url + "?country=7");
    EXPECT_TRUE(SV_Count(dom.out, "<html lang=\"ru\"") && SV_Count(dom.out, ">Дима<") && SV_Count(dom.out, "<h2>" + russian) &&
                !SV_Count(dom.out, "Jürgen")) << russian << "\n" << dom.out;
    /* the lists as JSON: the six levels by name */
    ASSERT_EQ(SV_Get(server.port, "/scores.json", &body), 200);
    EXPECT_TRUE(SV_Count(body, "\"level\":") == 6 && SV_Count(body, levels[5].substr(3))) << body;
    ASSERT_EQ(SV_Get(server.port, "/scores.json?lang=ru", &body), 200);
    EXPECT_NE(body.find(russian.substr(3)), std::string::npos) << "a Russian reader's level names: " << body;
    EXPECT_EQ(SV_Get(server.port, "/scores.json?level=6", &body), 400);
}
