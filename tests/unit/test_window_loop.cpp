// The window loop and the tray with a fake toolkit: the shapes, close to tray, the one-slot
// navigation channel, the browser fallback, the page bindings and the letter poller.
#include "app/tray_controller.h"
#include "app/window_loop.h"
#include "support/fake_desktop_ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

const std::string kBoot = "http://127.0.0.1:4000/__velkin_boot?t=boot";

// Waits until done() holds, for as long as a loaded machine may need; gives done()'s last answer.
// The bound only keeps a broken loop from hanging the test.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  return done();
}

// One user interface wired as the desktop wires it, with fakes for the toolkit and the outside.
struct Rig {
  explicit Rig(std::string startRoute = "", bool hidden = false, bool closeToTray = true, bool trayHost = true) {
    ui.fakeTray().available = trayHost;
    loop = std::make_unique<WindowLoop>(WindowLoopDeps{
        ui, quit, opener, [this] { ++shutdowns; }, std::move(startRoute), hidden, closeToTray, "http://127.0.0.1:4000",
        "", [] { return std::string(); }, [](const std::string& url) { return "once:" + url; },
        [this] {
          tray = std::make_unique<TrayController>(TrayDeps{
              ui.tray(), quit, notifier, opener, "/logs", "", [] { return std::string(); },
              [] { return std::optional<SvcStatus>(); }, [] { return WorldRead{}; }, [this] { return letter(); },
              [this] { return ui.window().isOpen(); },
              [this](const std::string& hash) { loop->navigateWindow(kBoot, hash); }, [] {}, [] {},
              [this] {
                quit.close();
                ++shutdowns;
              }});
          return tray->start(false);
        },
        [] {}});
  }
  // As the application's shutdown does: the quit channel closes, then any open window.
  ~Rig() {
    quit.close();
    while (!done && runner.joinable()) {
      ui.window().destroy();
      std::this_thread::sleep_for(5ms);
    }
    if (runner.joinable()) runner.join();
  }
  void start() {
    runner = std::thread([this] {
      loop->runUI(kBoot);
      done = true;
    });
  }
  bool ended() {
    return eventually([this] { return done.load(); });
  }
  Json letter() {
    std::lock_guard lock(mu);
    return status;
  }
  void setLetter(Json s) {
    std::lock_guard lock(mu);
    status = std::move(s);
  }
  // The window calls once there are at least n of them (the loop saves after the window has gone).
  std::vector<std::string> windowCalls(std::size_t n) {
    eventually([&] { return ui.windowCalls().size() >= n; });
    return ui.windowCalls();
  }
  std::vector<std::string> urls() {
    std::vector<std::string> out;
    for (const auto& s : ui.specs()) out.push_back(s.url);
    return out;
  }

  FakeDesktopUI ui;
  FakeNotifier notifier;
  FakeOpener opener;
  QuitChannel quit;
  std::atomic<int> shutdowns{0};
  std::atomic<bool> done{false};
  std::unique_ptr<TrayController> tray;
  std::unique_ptr<WindowLoop> loop;
  std::thread runner;
  std::mutex mu;
  Json status = Json::object();
};

TEST(WindowLoopTest, CloseToTrayThenTheTrayReopensIt) {
  Rig rig;
  rig.start();
  ASSERT_TRUE(rig.ui.waitWindows(1));
  EXPECT_EQ(rig.ui.specs()[0].title, "velkin");
  EXPECT_EQ(rig.ui.specs()[0].width, 1180);
  EXPECT_EQ(rig.ui.specs()[0].minWidth, 320);
  EXPECT_EQ(rig.ui.specs()[0].minHeight, 620);
  ASSERT_TRUE(rig.ui.closeWindow());
  EXPECT_FALSE(rig.quit.closed());  // kept in the tray
  EXPECT_EQ(rig.windowCalls(1), std::vector<std::string>{"save:1180"});

  // A tray navigation opens a new window on the page asked for.
  rig.loop->navigateWindow(kBoot, "her");
  ASSERT_TRUE(rig.ui.waitWindows(2));
  ASSERT_TRUE(rig.ui.closeWindow());
  rig.quit.close();
  ASSERT_TRUE(rig.ended());
  EXPECT_EQ(rig.urls(), (std::vector<std::string>{kBoot, kBoot + "#her"}));
  EXPECT_EQ(rig.shutdowns, 1);
}

TEST(WindowLoopTest, OneSlotChannelDropsTheThirdURL) {
  Rig rig("", /*hidden=*/true);
  // Hidden start: no window until a navigation; queue two before the loop takes any.
  rig.loop->navigateWindow(kBoot, "talk");
  rig.loop->navigateWindow(kBoot, "world:map");  // dropped: the slot is taken
  rig.start();
  ASSERT_TRUE(rig.ui.waitWindows(1));
  // With a window open, a navigation only switches the page.
  rig.loop->navigateWindow(kBoot, "talk");
  EXPECT_EQ(rig.ui.windowCalls().back(), "eval:window.focus();location.hash='talk';void 0;");
  rig.loop->navigateWindow(kBoot, "");
  EXPECT_EQ(rig.ui.windowCalls().back(), "eval:window.focus();void 0;");
  ASSERT_TRUE(rig.ui.closeWindow());
  rig.quit.close();
  ASSERT_TRUE(rig.ended());
  EXPECT_EQ(rig.urls(), std::vector<std::string>{kBoot + "#talk"});
}

TEST(WindowLoopTest, HiddenStartThenQuitFromTheTrayNeverOpensAWindow) {
  Rig rig("", /*hidden=*/true);
  rig.start();
  ASSERT_TRUE(eventually([&] { return rig.ui.fakeTray().shown.load(); }));
  rig.ui.fakeTray().click("quit");
  ASSERT_TRUE(rig.ended());
  EXPECT_TRUE(rig.ui.specs().empty());
  EXPECT_TRUE(rig.ui.fakeTray().quitCalled);
  EXPECT_GE(rig.shutdowns, 1);
}

// A quit signal may come while the desktop starts, before its window is made: no window opens and
// the program ends (the signal's close of the window found none to close).
TEST(WindowLoopTest, AQuitBeforeTheWindowOpensNone) {
  Rig rig;
  rig.quit.close();
  rig.start();
  ASSERT_TRUE(rig.ended());
  EXPECT_TRUE(rig.ui.specs().empty());
  EXPECT_EQ(rig.shutdowns, 1);
}

TEST(WindowLoopTest, WhenClosingEndsTheProgram) {
  const struct {
    const char* name;
    bool closeToTray, trayHost, updating;
  } cases[] = {
      {"close_to_tray off", false, true, false},
      {"no tray host", true, false, false},
      {"while updating", true, true, true},
  };
  for (const auto& c : cases) {
    Rig rig("", false, c.closeToTray, c.trayHost);
    rig.loop->setUpdating(c.updating);
    rig.start();
    ASSERT_TRUE(rig.ui.waitWindows(1)) << c.name;
    ASSERT_TRUE(rig.ui.closeWindow()) << c.name;
    EXPECT_TRUE(rig.ended()) << c.name;
    EXPECT_TRUE(rig.quit.closed()) << c.name;
  }
}

TEST(WindowLoopTest, HiddenStartWithoutATrayHostOpensTheWindow) {
  Rig rig("", /*hidden=*/true, true, /*trayHost=*/false);
  rig.start();
  ASSERT_TRUE(rig.ui.waitWindows(1));
  EXPECT_FALSE(rig.ui.fakeTray().shown);
  EXPECT_FALSE(rig.loop->closesToTray());
  ASSERT_TRUE(rig.ui.closeWindow());
  EXPECT_TRUE(rig.ended());
}

TEST(WindowLoopTest, WizardHasNoTrayAndItsEndEndsTheProgram) {
  Rig rig("uninstall");
  rig.start();
  ASSERT_TRUE(rig.ui.waitWindows(1));
  const WindowSpec spec = rig.ui.specs()[0];
  EXPECT_EQ(spec.title, "velkin · 安全卸载向导");
  EXPECT_TRUE(spec.wizard);
  EXPECT_EQ((std::array{spec.width, spec.height, spec.minWidth, spec.minHeight}), (std::array{540, 420, 480, 360}));
  EXPECT_EQ(rig.tray, nullptr);
  ASSERT_TRUE(rig.ui.closeWindow());
  EXPECT_TRUE(rig.ended());
  EXPECT_TRUE(rig.ui.windowCalls().empty());  // the wizard's geometry is not saved
}

TEST(WindowLoopTest, WithoutAWebViewTheBrowserGetsAOneTimeLink) {
  Rig rig;
  rig.ui.failWebView = true;
  rig.start();
  eventually([&] { return !rig.opener.opened().empty(); });
  EXPECT_EQ(rig.opener.opened(), std::vector<std::string>{"url:once:" + kBoot});
  EXPECT_FALSE(rig.quit.closed());  // the tray keeps the program reachable
  rig.loop->navigateWindow(kBoot, "talk");
  eventually([&] { return rig.opener.opened().size() >= 2; });
  EXPECT_EQ(rig.opener.opened().back(), "url:once:" + kBoot + "#talk");
  rig.quit.close();
  EXPECT_TRUE(rig.ended());

  // The wizard in the browser keeps serving until the quit channel closes.
  Rig wizard("setup");
  wizard.ui.failWebView = true;
  wizard.start();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(wizard.done);
  wizard.quit.close();
  EXPECT_TRUE(wizard.ended());
}

TEST(WindowLoopTest, PageBindings) {
  Rig rig;
  rig.start();
  ASSERT_TRUE(rig.ui.waitWindows(1));
  const PageBindings b = rig.ui.bindings();
  EXPECT_EQ(b.version, "0.8.0");
  EXPECT_EQ(b.restart(), "accepted");
  EXPECT_EQ(b.quit(), "ok");
  EXPECT_FALSE(rig.quit.closed());
  EXPECT_TRUE(rig.quit.waitFor(30s));
  EXPECT_TRUE(rig.ui.isOpen());  // quitting does not close the window by itself
  ASSERT_TRUE(rig.ui.closeWindow());
  EXPECT_TRUE(rig.ended());
}

TEST(TrayLetters, OneNotificationPerNewLetterAndNoneWhileAWindowIsOpen) {
  Rig rig("", /*hidden=*/true);
  rig.start();
  // The tray is shown by the controller the loop has made and kept (in rig.tray) just before.
  ASSERT_TRUE(eventually([&] { return rig.ui.fakeTray().shown.load(); }));
  ASSERT_NE(rig.tray, nullptr);
  TrayController& tray = *rig.tray;
  FakeTray& shown = rig.ui.fakeTray();

  const Json ping = {{"pending_ping", {{"id", " L1 "}, {"title", "来信"}, {"body", "晚上好"}}}};
  rig.setLetter(ping);
  tray.runLetterOnce();
  tray.runLetterOnce();  // the same id again: nothing more
  EXPECT_EQ(rig.notifier.sent(), std::vector<std::string>{"来信|晚上好"});
  EXPECT_EQ(shown.tooltip(), "velkin · TA（有新来信）");
  EXPECT_EQ(shown.title("talk"), "去和 TA 对话（有新消息）");

  // The user looks: the flag and the title clear; the same letter sets the flag again, quietly.
  tray.act("talk");
  EXPECT_FALSE(tray.newLetter());
  EXPECT_EQ(shown.title("talk"), "去和 TA 对话");
  ASSERT_TRUE(rig.ui.waitWindows(1));  // the click opened the window
  tray.runLetterOnce();
  EXPECT_TRUE(tray.newLetter());
  EXPECT_EQ(shown.title("talk"), "去和 TA 对话");
  EXPECT_EQ(rig.notifier.sent().size(), 1u);

  // Quiet hours clear the flag and the title.
  tray.act("talk");
  rig.setLetter({{"in_quiet_hours", true}, {"pending_ping", {{"id", "L2"}}}});
  tray.runLetterOnce();
  EXPECT_FALSE(tray.newLetter());
  rig.setLetter({{"suppressed", "yes"}, {"pending_ping", {{"id", 7}}}});  // not a boolean; an id that is no text
  tray.runLetterOnce();
  EXPECT_FALSE(tray.newLetter());

  // A new letter while the window is open: title and tooltip, no notification.
  rig.setLetter({{"pending_ping", {{"id", "L3"}, {"title", "x"}}}});
  tray.runLetterOnce();
  EXPECT_EQ(shown.title("talk"), "去和 TA 对话（有新消息）");
  EXPECT_EQ(rig.notifier.sent().size(), 1u);
  EXPECT_EQ(tray.model().title("talk"), "去和 TA 对话（有新消息）");
  ASSERT_TRUE(rig.ui.closeWindow());
}

TEST(TrayStatus, LinesFromTheSources) {
  FakeTray tray;
  QuitChannel quit;
  FakeNotifier notifier;
  FakeOpener opener;
  std::mutex mu;
  WorldRead world;
  TrayController controller(TrayDeps{
      tray, quit, notifier, opener, "/app", "", [] { return std::string("小雾"); },
      [] {
        SvcStatus gateway;
        gateway.status = "ready";
        return std::optional<SvcStatus>(gateway);
      },
      [&] {
        std::lock_guard lock(mu);
        return world;
      },
      [] { return Json::object(); }, [] { return false; }, [](const std::string&) {}, [] {}, [] {}, [] {}});
  ASSERT_TRUE(controller.start(false));
  controller.runStatusOnce();
  EXPECT_EQ(tray.title("status"), "网关：小雾 在线");
  EXPECT_EQ(tray.title("world"), "雾汀世界：未开启");
  EXPECT_EQ(tray.tooltip(), "velkin · 小雾");
  {
    std::lock_guard lock(mu);
    world = {WorldRead::State::ok, Json::parse(R"({"data":{"location":{"place_name":"码头"},"body":{"pose":"lying"}}})")};
  }
  controller.runStatusOnce();
  EXPECT_EQ(tray.title("world"), "位置：码头 · 躺卧");
  EXPECT_EQ(tray.tooltip(), "velkin · 小雾（码头）");
  {
    std::lock_guard lock(mu);
    world = {WorldRead::State::failed, {}};
  }
  controller.runStatusOnce();  // a failed read keeps the last texts
  EXPECT_EQ(tray.title("world"), "位置：码头 · 躺卧");
  controller.act("logs");
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"folder:/app"});
  quit.close();
}

}  // namespace
}  // namespace velkin
