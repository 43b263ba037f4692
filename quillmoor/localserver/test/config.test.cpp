// The server's configuration, read at Initialize, in inline mode without a
// network peer. HOME is a temporary folder, so the cache folder is too.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/test/file.fixtures.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/test/test.request.h"

using namespace servertest;

namespace {

// Gives each test a home folder of its own, so that no cache left by another run can affect it.
// Each test makes and destroys its own server, because the configuration is read once, at
// Initialize.
class Config : public ::testing::Test {
 protected:
  // The last argument replaces a HOME that is already set.
  void SetUp() override { setenv("HOME", home.path().c_str(), 1); }
  std::string CacheFolder() const { return home.path() + "/Documents/Kestrova/Quillmoor iPhone Basic/local_cache/"; }
  filetest::TempDir home;
};

TEST_F(Config, NoConfigurationGivesTheDefaults) {
  server::LocalServer* s = MakeServer({});
  EXPECT_EQ(s->GetCachePath(), CacheFolder());
  EXPECT_EQ(server::CacheLoader::m_cache_path, CacheFolder());
  EXPECT_TRUE(s->IsCacheEnabled());
  EXPECT_TRUE(s->IsCacheWritable());
  EXPECT_FALSE(s->IsNetworkDisabled());
  EXPECT_EQ(s->GetImageryFormat(), 2u);
  EXPECT_EQ(s->GetOverlayFormat(), 1u);
  // The prefix is added even when no server is configured.
  EXPECT_EQ(s->GetServer(), "http://");
  EXPECT_EQ(s->GetNumConnections(), 4u);
  // Four connections for each of the four request slots.
  EXPECT_EQ(s->m_sockets, 16u);
  EXPECT_EQ(s->m_ip_limit, -1);
  EXPECT_EQ(s->GetConnectionTimeout(), 5u);
  EXPECT_EQ(s->m_http.keepalive_max, 1u);
  EXPECT_NE(s->m_load_thread, nullptr);
  EXPECT_EQ(s->GetLastPreviewWindow(), 255u);
  EXPECT_EQ(s->GetPostProcessString(), "Idle");
  EXPECT_EQ(s->GetConnectionString(0), "Idle");
  // An index past the last slot is answered like an idle slot.
  EXPECT_EQ(s->GetConnectionString(99), "Idle");
  EXPECT_EQ(s->GetConnectionStatus(99), 0.0);
  s->SetPause(true);
  EXPECT_EQ(s->GetConnectionString(0), "Paused");
  Destroy(s);
}

// The time limit comes from the configuration, the size limit does not. A deadline of 0 is passed
// on as it is, while a negative one falls back to the default of 60 seconds.
TEST_F(Config, ATileTransferIsBoundInSizeAndInTime) {
  struct Row {
    const char* value;  // nullptr: not set
    double seconds;
  } rows[] = {{nullptr, 60}, {"5", 5}, {"0", 0}, {"-3", 60}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value ? r.value : "unset");
    std::map<std::string, std::string> config;
    if (r.value) config["transfer_deadline"] = r.value;
    server::LocalServer* s = MakeServer(config);
    http::Limits limits = s->GetTileLimits();
    EXPECT_EQ(limits.seconds, r.seconds);
    // The six bytes are the header sent in front of the tile, so a tile of the largest size still
    // fits.
    EXPECT_EQ(limits.body_bytes, kMaxTileBytes + 6u);
    Destroy(s);
  }
}

struct UrlCase {
  const char* value;
  const char* url;
};

TEST_F(Config, ClientmapServerGetsHttpInFront) {
  const UrlCase cases[] = {{"maps.example", "http://maps.example"},
                           {"ftp://a", "http://ftp://a"},
                           {"http://a/b", "http://a/b"},
                           {"x?u=http://a", "x?u=http://a"}};
  for (const UrlCase& c : cases) {
    server::LocalServer* s = MakeServer({{"clientmap_server", c.value}, {"load_priority", "none"}});
    EXPECT_EQ(s->GetServer(), c.url) << c.value;
    Destroy(s);
  }
}

struct NetCase {
  const char* ports;
  const char* sockets;
  const char* timeout;
  unsigned want_ports, want_sockets, want_timeout;
};

// Request slots above 16 are clamped, and never fewer connections than slots.
TEST_F(Config, PortsSocketsAndTimeout) {
  // Zero slots give the default of 4, and zero connections give four for each slot, 16. Two
  // connections for 4 slots are raised to 4, and 20 slots are cut to 16. The timeout keeps its low
  // 16 bits, so 70000 becomes 70000 - 65536 = 4464, while a timeout of 0 is kept.
  const NetCase cases[] = {
      {"2", "", "", 2, 8, 5},
      {"0", "0", "0", 4, 16, 0},
      {"4", "2", "7", 4, 4, 7},
      {"20", "", "", 16, 64, 5},
      {"3", "5", "70000", 3, 5, 70000 & 0xFFFF},
  };
  for (const NetCase& c : cases) {
    SCOPED_TRACE(c.ports);
    server::LocalServer* s = MakeServer({{"network_ports", c.ports},
                                         {"network_sockets", c.sockets},
                                         {"connection_timeout", c.timeout},
                                         {"load_priority", "none"}});
    EXPECT_EQ(s->GetNumConnections(), c.want_ports);
    EXPECT_EQ(s->m_sockets, c.want_sockets);
    EXPECT_EQ(s->GetConnectionTimeout(), c.want_timeout);
    // The timeout also sets how long a connection is kept alive.
    EXPECT_EQ(s->m_http.keepalive_time, double(c.want_timeout));
    Destroy(s);
  }
}

TEST_F(Config, ProxyLimitsConnectionsPerHost) {
  server::LocalServer* s = MakeServer({{"proxy_server", "http://10.1.2.3:3128"}, {"network_keep_alive", "9"}});
  // Without a proxy the limit is -1, as the defaults show.
  EXPECT_EQ(s->m_ip_limit, 16);
  EXPECT_EQ(s->GetProxyServerAddress(), "10.1.2.3");
  EXPECT_EQ(s->GetProxyServerPort(), 3128u);
  // The configured number and one more: 9 gives 10.
  EXPECT_EQ(s->m_http.keepalive_max, 10u);
  Destroy(s);
}

// Switching the cache off wins over "local_cache_readonly" "false". An unknown overlay format
// falls back to the default, 1, and a disabled network leaves no request slots at all.
TEST_F(Config, DisabledCacheIsNotWritable) {
  server::LocalServer* s = MakeServer({{"local_cache_disabled", "true"},
                                       {"local_cache_readonly", "false"},
                                       {"imagery_format", "jpeg"},
                                       {"imagery_overlay_format", "bogus"},
                                       {"network_disable", "true"}});
  EXPECT_FALSE(s->IsCacheEnabled());
  EXPECT_FALSE(s->IsCacheWritable());
  EXPECT_EQ(s->GetImageryFormat(), 3u);
  EXPECT_EQ(s->GetOverlayFormat(), 1u);
  EXPECT_TRUE(s->IsNetworkDisabled());
  EXPECT_EQ(s->GetNumConnections(), 0u);
  Destroy(s);
}

TEST_F(Config, HeaderLinesCarryRevisionAndPhoneId) {
  // Only the first line counts, and the blanks and equals signs around it are dropped, which
  // leaves "r1234".
  global::g_resourcemgr.AddGlobal("revision", "  =r1234= \nsecond line");
  global::g_resourcemgr.AddGlobal("iphone_id", "phone-7");
  server::LocalServer* s = MakeServer({{"load_priority", "none"}});
  // Each line carries its own line end, including the last.
  EXPECT_EQ(s->m_http.extra_header, "User-Agent: Quillmoor iPhone Basic 1.0 (r1234)\r\nphone-id: phone-7\r\n");
  Destroy(s);
}

// The starter archive fills a missing cache folder, never an existing one,
// and not at all with "local_cache_auto_start" "false".
class StarterCache : public Config {
 protected:
  // HOME has to be set first, and the archive must be on the search path before a test makes its
  // server, since the cache folder is filled while the server starts.
  void SetUp() override {
    Config::SetUp();
    mkdir((bundle / "data").c_str(), 0755);
    filetest::MakeZip(bundle / "data/starter_cache.zip", {{"imagery/dxt1/a/1/0.eif", "starter"}});
    core::FileMgr::AddSearchPath(bundle.path(), false);
  }
  filetest::TempDir bundle;
};

TEST_F(StarterCache, MissingFolderIsFilled) {
  // "no" is not "false", so the archive is still unpacked.
  server::LocalServer* s = MakeServer({{"local_cache_auto_start", "no"}, {"load_priority", "none"}});
  EXPECT_EQ(filetest::ReadFile(CacheFolder() + "imagery/dxt1/a/1/0.eif"), "starter");
  Destroy(s);
}

TEST_F(StarterCache, ExistingFolderIsNeverOverwritten) {
  std::filesystem::create_directories(CacheFolder() + "imagery/dxt1/a/1");
  // The same name as the archive's entry but other content, so the text read back tells which of
  // the two survived.
  filetest::WriteFile(CacheFolder() + "imagery/dxt1/a/1/0.eif", "cached");
  server::LocalServer* s = MakeServer({{"load_priority", "none"}});
  EXPECT_EQ(filetest::ReadFile(CacheFolder() + "imagery/dxt1/a/1/0.eif"), "cached");
  Destroy(s);
}

TEST_F(StarterCache, AutoStartFalseSkipsTheArchive) {
  server::LocalServer* s = MakeServer({{"local_cache_auto_start", "false"}, {"load_priority", "none"}});
  EXPECT_FALSE(filetest::Exists(CacheFolder() + "imagery/dxt1/a/1/0.eif"));
  Destroy(s);
}

TEST_F(Config, InitializeTwiceWarnsAndShutdownTwiceDoesNothing) {
  filetest::CaptureLog();
  // Built by hand so that Shutdown can be called before the first Initialize; the matching
  // destructor call and mem::free are at the end.
  server::LocalServer* s = mem::make<server::LocalServer>();
  s->Shutdown();  // before any Initialize
  global::g_resourcemgr.AddGlobal("load_priority", "none");
  s->Initialize();
  // The second call logs a warning and leaves the running server in place.
  s->Initialize();
  EXPECT_TRUE(filetest::LoggedContaining("already running"));
  s->Shutdown();
  EXPECT_FALSE(s->IsInitialized());
  s->Shutdown();
  s->~LocalServer();
  mem::free(s);
}

TEST_F(Config, ComponentStartSetsBothGlobals) {
  server::Initialize();
  ASSERT_NE(server::g_local_server, nullptr);
  // The cast makes both sides pointers to the interface, whose address may differ from the
  // object's.
  EXPECT_EQ(global::local_server, static_cast<ILocalServer*>(server::g_local_server));
  // Starting the component creates the server but does not run its Initialize.
  EXPECT_FALSE(server::g_local_server->IsInitialized());
  server::Shutdown();
}

}  // namespace

namespace {

TEST_F(Config, PreviewRecords) {
  server::LocalServer* s = MakeServer({{"load_priority", "none"}, {"network_disable", "true"}});
  // A slot without a window still yields a record, with a null window and no source, so callers
  // need not check the index first.
  const server::PreviewInfo& none = s->GetPreviewWindow(0);
  EXPECT_EQ(none.window, nullptr);
  EXPECT_EQ(none.info.depth, 0xFFFE);
  EXPECT_EQ(none.source, server::Source::None);
  int window = 0;
  s->AddPreviewWindow(&window);
  EXPECT_EQ(s->GetPreviewWindow(0).window, &window);
  EXPECT_EQ(s->GetPreviewWindow(1).window, nullptr);
  // A preview for no window is ignored, and the last window stays at 255, its value at start.
  s->AddTilePreview(nullptr, ImageInfo(), server::Source::Cache, true);
  EXPECT_EQ(s->GetLastPreviewWindow(), 255u);
  Destroy(s);
}

}  // namespace
