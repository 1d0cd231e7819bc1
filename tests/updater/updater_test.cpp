/*
 * Runs the updater against the fixture's local server, from the version check to the replaced
 * program on disk. The tests publish a manifest, change one thing about the options, the response
 * or the file permissions, and compare the error text and the files left behind. Error texts are
 * mostly matched by a fragment, so that fragment is what the updater's messages must keep.
 * Programs are told apart by their bytes and, after a successful installation, by exit code: 1 for
 * the old one, 0 for the new.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/child_process.h"
#include "support/https_test_server.h"
#include "support/temp_dir.h"
#include "updater/test_signer.h"
#include "updater/update_manifest.h"
#include "updater/updater_fixture.h"

namespace halcyra::updater {
namespace {

TEST_F(UpdaterTest, OnlyANewerPublishedVersionIsOffered) {
  // Compared with the running 1.0.3 by semantic version order: 1.0.3-beta.1 comes before 1.0.3,
  // build metadata as in 1.0.3+rebuild does not count, and 1.1.0-rc.1 is newer although it is a
  // pre-release.
  const std::pair<std::string_view, bool> cases[] = {
      {"1.0.3", false},         {"1.0.2", false}, {"0.9.9", false},     {"1.0.3-beta.1", false},
      {"1.0.3+rebuild", false}, {"1.0.4", true},  {"1.1.0-rc.1", true}, {"2.0.0", true},
  };
  for (const auto& [version, offered] : cases) {
    SCOPED_TRACE(version);
    // The signature names version 1.0.4 in each case, yet 2.0.0 is expected to be offered:
    // matching the signed version is left to the installation.
    publish(version);
    const auto checked = updater()->check();
    ASSERT_TRUE(checked.has_value()) << checked.error();
    // An outdated version is a successful check with an empty result, not an error.
    ASSERT_EQ(checked->has_value(), offered);
    if (offered) {
      const Update& update = **checked;
      EXPECT_EQ(update.version, version);
      EXPECT_EQ(update.current_version, "1.0.3");
      EXPECT_EQ(update.notes, "Calmer reminders");
      EXPECT_EQ(update.date, "2026-12-01T09:00:00Z");
      EXPECT_EQ(update.download_url, url(kArtifactPath));
    }
  }
}

TEST_F(UpdaterTest, AFailedCheckSaysWhy) {
  const std::string signature = m_signer.sign(m_new);
  nlohmann::json other_platform = manifest("1.0.4", signature);
  // Replaces the whole platforms object, so the key of the running build is gone while the entry
  // itself stays well formed.
  other_platform["platforms"] = {{"linux-none", {{"url", url(kArtifactPath)}, {"signature", signature}}}};
  nlohmann::json bad_version = manifest("1.0", signature);
  nlohmann::json no_url = manifest("1.0.4", signature);
  no_url["platforms"][current_platform_key()].erase("url");
  struct Case {
    std::string_view name;
    TestResponse response;
    std::string_view error;
  };
  // Each response breaks one thing. The last body is 1024 * 1024 + 1 = 1048577 spaces, a single
  // byte over the limit of 1 MiB, so the size is what must be reported and not the missing JSON.
  const Case cases[] = {
      {"not JSON", {"200 OK", "<html>maintenance</html>"}, "the update information is not JSON"},
      {"not an object", {"200 OK", "[1,2]"}, "is not a JSON object"},
      {"not found", {"404 Not Found", "gone"}, "answered 404 Not Found"},
      {"server error without a body", {"503 Service Unavailable", ""}, "answered 503 Service Unavailable"},
      {"redirect to http",
       {"302 Found", "", {{"Location", "http://127.0.0.1:9/updates/latest.json"}}},
       "Protocol \"http\" not supported"},
      {"no download for this build",
       {"200 OK", other_platform.dump()},
       "offers version 1.0.4 but no download for"},
      {"version not semantic", {"200 OK", bad_version.dump()}, "not a semantic version"},
      {"entry without url", {"200 OK", no_url.dump()}, "needs a `url` and a `signature`"},
      {"too large", {"200 OK", std::string(1024 * 1024 + 1, ' ')}, "answered with more than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_server.respond_at(std::string(kManifestPath), c.response);
    const auto checked = updater()->check();
    ASSERT_FALSE(checked.has_value());
    EXPECT_NE(checked.error().find(c.error), std::string::npos) << checked.error();
  }
}

TEST_F(UpdaterTest, ARedirectToAnotherHttpsAddressIsFollowed) {
  publish("1.0.4");
  m_server.respond_at("/moved", {"301 Moved Permanently", "", {{"Location", url(kManifestPath)}}});
  auto given = options();
  // The redirecting path is the only endpoint, so an offer can only come from following it.
  given.endpoints = {url("/moved")};
  const auto checked = updater(given)->check();
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_TRUE(checked->has_value());
}

TEST_F(UpdaterTest, TheEndpointsMustBeHttpsAndNotBlank) {
  // A list of nothing but blank entries counts as an empty one. These errors come from obtain(),
  // before any request is made.
  const std::pair<std::vector<std::string>, std::string_view> cases[] = {
      {{}, "no update endpoint is configured"},
      {{"  ", ""}, "no update endpoint is configured"},
      {{"http://updates.example/latest.json"}, "is not an https address"},
  };
  for (const auto& [endpoints, error] : cases) {
    auto given = options();
    given.endpoints = endpoints;
    const auto obtained = UpdaterService(given).obtain();
    ASSERT_FALSE(obtained.has_value());
    EXPECT_NE(obtained.error().find(error), std::string::npos) << obtained.error();
  }
  // A failing endpoint is followed by the next one.
  publish("1.0.4");
  auto given = options();
  given.endpoints = {url("/missing.json"), url(kManifestPath)};
  const auto checked = updater(given)->check();
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_TRUE(checked->has_value());
}

TEST_F(UpdaterTest, AnInstallationReplacesTheProgramWithTheCheckedBytesAndTheNewCopyRuns) {
  // What an interrupted download left behind goes with the next installation.
  std::filesystem::create_directories(download_root() / "download-Ab12Cd");
  ::chmod(download_root().c_str(), 0700);
  std::ofstream(download_root() / "download-Ab12Cd" / "update") << "half a program";

  auto before = ChildProcess::spawn({program().string()});
  // Shows that the old program runs and exits with 1, so the 0 after the installation can only
  // come from the replacement.
  ASSERT_TRUE(before.has_value());
  ASSERT_EQ(before->wait(), 1);

  for (const bool declared : {true, false}) {
    SCOPED_TRACE(declared ? "with Content-Length" : "without Content-Length");
    // The second round starts with the new program in place, so the old one is copied back first.
    // Its mode is then set to 0750, which the installation has to carry over to the new file.
    std::filesystem::copy_file("/bin/false", program(), std::filesystem::copy_options::overwrite_existing);
    ::chmod(program().c_str(), 0750);
    publish("1.0.4");
    TestResponse artifact{"200 OK", m_new};
    // Without a declared length the body ends when the connection closes, and the progress
    // callback must then report no length at all.
    artifact.close_delimited = !declared;
    m_server.respond_at(std::string(kArtifactPath), artifact);

    Recorded recorded;
    const auto installed = install(recorded);
    ASSERT_TRUE(installed.has_value()) << installed.error();

    std::size_t total = 0;
    for (auto length : recorded.chunks) {
      total += length;
    }
    // How the body is split into chunks is left open; only their sum has to match the file.
    EXPECT_EQ(total, m_new.size());
    for (const auto& size : recorded.declared) {
      EXPECT_EQ(size, declared ? std::optional<std::uint64_t>(m_new.size()) : std::nullopt);
    }
    EXPECT_EQ(recorded.finished, 1);
    EXPECT_EQ(recorded.chunks_before_finish, recorded.chunks.size());

    EXPECT_EQ(read(program()), m_new);
    struct stat info {};
    ASSERT_EQ(::stat(program().c_str(), &info), 0);
    // The mask 07777 drops the file type from st_mode and keeps the permission bits with setuid,
    // setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0750u) << "the program keeps its mode";
    EXPECT_EQ(names_in(bin()), std::vector<std::string>{"halcyra"});
    ASSERT_EQ(::stat(download_root().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_TRUE(names_in(download_root()).empty()) << "the download goes with the installation";

    auto after = ChildProcess::spawn({program().string()});
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->wait(), 0);
  }
}

TEST_F(UpdaterTest, AnythingButTheSignedProgramIsRefusedAndNothingIsReplaced) {
  std::string changed = m_new;
  // Flips one bit in the middle byte, so the length stays right and only the signature can tell
  // the difference.
  changed[changed.size() / 2] ^= 0x20;
  const TestSigner stranger;
  struct Case {
    std::string_view name;
    std::string signature;
    TestResponse artifact;
    std::string_view error;
    bool finished;
  };
  // The finished flag separates two kinds of refusal. A complete download calls the finish
  // callback even if its signature is then refused, so those cases expect true. The truncated file
  // sends 1000 bytes while declaring the full size, and the missing one is a 404, so neither
  // transfer completes.
  const Case cases[] = {
      {"a signature of other bytes",
       m_signer.sign(m_old),
       {"200 OK", m_new},
       "file is not the one that was signed",
       true},
      {"a signature by another key",
       stranger.sign(m_new),
       {"200 OK", m_new},
       "not with the update key",
       true},
      {"a changed byte",
       m_signer.sign(m_new),
       {"200 OK", changed},
       "file is not the one that was signed",
       true},
      {"a truncated file",
       m_signer.sign(m_new),
       {"200 OK", m_new.substr(0, 1000), {}, m_new.size()},
       "could not fetch",
       false},
      // A validly signed older build offered as a newer version.
      {"a signature of another version",
       m_signer.sign(m_new, SignatureAlgorithm::Prehashed,
                     "timestamp:1765000000\tfile:halcyra\tversion:1.0.3"),
       {"200 OK", m_new},
       "update signature is for version 1.0.3, not for the offered version 1.0.4",
       true},
      {"a malformed signature",
       "untrusted comment: nothing else\n",
       {"200 OK", m_new},
       "malformed update signature",
       true},
      {"a missing download",
       m_signer.sign(m_new),
       {"404 Not Found", "no such file"},
       "answered 404 Not Found",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish("1.0.4", c.signature);
    // Has to follow publish(), which registers the intact program at the same path.
    m_server.respond_at(std::string(kArtifactPath), c.artifact);
    Recorded recorded;
    const auto installed = install(recorded);
    ASSERT_FALSE(installed.has_value());
    EXPECT_NE(installed.error().find(c.error), std::string::npos) << installed.error();
    EXPECT_EQ(recorded.finished, c.finished ? 1 : 0);
    expect_untouched();
  }
}

TEST_F(UpdaterTest, AnUnreadablePublicKeyInstallsNothingAndFetchesNothing) {
  publish("1.0.4");
  auto given = options();
  given.pubkey =
      "Xk3Rv9TqLz2WmB8yHn5Jd0GpFs7Ea4Uc1Yw6Oi9Kb3Nr8Zx2Vl5Qh7Mt0Pe4Cj6Ag1Dy9Sf3Wu8Io2Lk5Rb7Tn0Xz4Hq6Vm1Jc9Ys3"
      "Ep8Gd2Fa5Uw7Nl0Ok4Bi6Mh1Zt9Qr3Cv8Dx2Ws5Ly7Pg0Je4Ku";
  auto made = updater(given);
  const auto offered = made->check();
  // The check succeeds with this key: the key is first needed by the installation.
  ASSERT_TRUE(offered.has_value() && offered->has_value());
  const auto installed = made->download_and_install(**offered, {}, {});
  ASSERT_FALSE(installed.has_value());
  EXPECT_TRUE(installed.error().starts_with("invalid update public key: ")) << installed.error();
  // The check has already made its request, so there is no need to wait. A request for the
  // artifact among these would mean that the download began before the key was read.
  for (const auto& request : m_server.wait_for_requests(1, std::chrono::milliseconds(0))) {
    EXPECT_NE(request.path, kArtifactPath);
  }
  expect_untouched();
}

TEST_F(UpdaterTest, ASecondInstallationWhileOneRunsIsRefused) {
  publish("1.0.4");
  // Every use obtains an updater of its own from the one registered service.
  const UpdaterService service(options());
  const auto updater = [&] { return *service.obtain(); };
  const auto offered = updater()->check();
  ASSERT_TRUE(offered.has_value() && offered->has_value());
  // Two promises fix the order of the threads: the first installation reports its first chunk and
  // then stops inside the callback, and it goes on only once the second attempt has returned.
  std::promise<void> first_chunk;
  std::promise<void> go_on;
  auto go_on_signal = go_on.get_future().share();
  bool signalled = false;
  auto first = std::async(std::launch::async, [&] {
    return updater()->download_and_install(**offered,
                                           [&](std::size_t, std::optional<std::uint64_t>) {
                                             // The callback may run for many chunks, but a promise
                                             // can be set only once, as a second set_value()
                                             // throws.
                                             if (!signalled) {
                                               signalled = true;
                                               first_chunk.set_value();
                                               // The limit keeps the test from hanging: if the
                                               // assertion below fails, go_on is never set, and the
                                               // destructor of the async future waits for this
                                               // thread.
                                               go_on_signal.wait_for(std::chrono::seconds(20));
                                             }
                                           },
                                           {});
  });
  ASSERT_EQ(first_chunk.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto second = updater()->download_and_install(**offered, {}, {});
  // Released before the result is asserted, so a failure there does not leave the first
  // installation waiting out its 20 seconds.
  go_on.set_value();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "another update is being installed");
  const auto first_result = first.get();
  EXPECT_TRUE(first_result.has_value()) << first_result.error();
  EXPECT_EQ(read(program()), m_new);
  // Once it has ended the next one may run.
  EXPECT_TRUE(updater()->download_and_install(**offered, {}, {}).has_value());
}

TEST_F(UpdaterTest, AProgramTheUserMayNotWriteIsLeftAlone) {
  publish("1.0.4");
  ::chmod(bin().c_str(), 0555);
  // Root may write anywhere, so the installation runs on a thread of its own that gives up the
  // capabilities that override file permissions (capabilities belong to a thread on Linux).
  bool dropped = true;
  // Filled in by the thread and read after join(), so no lock is needed.
  Recorded recorded;
  std::expected<void, std::string> installed;
  std::thread([&] {
    if (::geteuid() == 0) {
      // The 0 is the process id and means the calling thread. Version 3 of the interface spreads
      // the capabilities over two structs, hence the array of two.
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[2]{};
      const auto overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
      // The raw system call is used for reading and for setting, and a failure of either leaves
      // dropped false, so the installation is not attempted with root's powers.
      dropped = ::syscall(SYS_capget, &header, data) == 0;
      for (auto& set : data) {
        set.effective &= ~overrides;
        set.permitted &= ~overrides;
        set.inheritable &= ~overrides;
      }
      dropped = dropped && ::syscall(SYS_capset, &header, data) == 0;
    }
    if (dropped) {
      installed = install(recorded);
    }
  }).join();
  ::chmod(bin().c_str(), 0755);
  // Must come before the assertions: without the installation, installed still holds its default,
  // which is a success. The folder's mode has been restored by now, whichever way the test ends.
  if (!dropped) {
    GTEST_SKIP() << "cannot give up root's file capabilities here";
  }
  ASSERT_FALSE(installed.has_value());
  EXPECT_NE(installed.error().find("Permission denied"), std::string::npos) << installed.error();
  expect_untouched();
}

TEST_F(UpdaterTest, AServerWhoseCertificateIsNotTrustedIsRefused) {
  publish("1.0.4");
  auto given = options();
  // The only change from the options that work elsewhere, so the failure must come from the
  // certificate.
  given.ca_file.reset();  // the system's authorities do not know the test server
  const auto checked = updater(given)->check();
  ASSERT_FALSE(checked.has_value());
  EXPECT_NE(checked.error().find("certificate"), std::string::npos) << checked.error();
}

TEST_F(UpdaterTest, AnOpenDownloadFolderIsRefused) {
  std::filesystem::create_directories(download_root());
  ::chmod(download_root().c_str(), 0755);
  publish("1.0.4");
  Recorded recorded;
  const auto installed = install(recorded);
  ASSERT_FALSE(installed.has_value());
  EXPECT_NE(installed.error().find("must be a folder of the user's own with mode 0700"), std::string::npos)
      << installed.error();
  // No chunk arrived, so the folder is refused before the download's first bytes are delivered.
  EXPECT_TRUE(recorded.chunks.empty());
  EXPECT_EQ(read(program()), m_old);
}

}  // namespace
}  // namespace halcyra::updater
