// The globe camera controller and its frame update on the settable clock,
// with a camera kept in memory (read back in single precision) and the
// planet's real point labeler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

#include "framework/core/system/clock.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/framework.capi.h"
#include "framework/pinwheel/shell/angles.h"
#include "framework/pinwheel/shell/globe.controller.h"
#include "framework/pinwheel/shell/test/memory.avatar.h"
#include "interfaces/labeler.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

TEST(ShellAngles, InterpolateableAnglesTakeTheShortWayRound) {
  struct Case {
    double a, b;
    bool degrees;
    double wantA, wantB;
  } cases[] = {
      {350, 10, true, 350, 370},
      {10, 350, true, 370, 350},
      {-90, 90, true, -90, 90},
      {-170, 170, true, 190, 170},
      {720 + 5, -5, true, 5, -5},
      {0.1, 6.2, false, 0.1 + 6.283185307179586, 6.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
    const auto r = shell::interpolateable_angles({c.a, c.b}, c.degrees);
    EXPECT_DOUBLE_EQ(r.first, c.wantA);
    EXPECT_DOUBLE_EQ(r.second, c.wantB);
  }
  EXPECT_DOUBLE_EQ(shell::float_mod(-370, 360), -10);
  EXPECT_DOUBLE_EQ(shell::float_mod(370, 360), 10);
}

// The phone turned by r degrees from upright (gravity (sin r, -cos r, 0) on
// the device) puts the wanted screen angle at -r. Each candidate takes what
// lies within 55 degrees of it that no earlier one took: 0 from -55 to 55,
// pi/2 up to 145, pi up to -125 round the back, -pi/2 the rest. Half a
// degree each side of each edge; a device lying flat keeps what it had.
TEST(ShellAngles, ScreenAngleSnapsAtFiftyFiveDegreesEarlierCandidateFirst) {
  const double kPi = 3.141592653589793;
  struct Case {
    double turn;  // degrees; NAN: lying flat
    double current, want;
  } cases[] = {
      {0, kPi, 0},
      {54.5, kPi, 0},           {55.5, 0, -kPi / 2},
      {-54.5, kPi, 0},          {-55.5, 0, kPi / 2},
      {-144.5, 0, kPi / 2},     {-145.5, 0, kPi},
      {124.5, 0, -kPi / 2},     {125.5, 0, kPi},
      {180, 0, kPi},            {90, 0, -kPi / 2},
      {NAN, kPi / 2, kPi / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turn);
    const double r = c.turn * kPi / 180;
    const Vector3<double> g = std::isnan(c.turn) ? Vector3<double>(0.1, -0.1, -1) : Vector3<double>(std::sin(r), -std::cos(r), 0);
    EXPECT_DOUBLE_EQ(shell::snapped_screen_angle(g, c.current), c.want);
  }
  const Vector3<double> unset(kInf, kInf, kInf);  // before the first reading
  EXPECT_DOUBLE_EQ(shell::snapped_screen_angle(unset, 1.0), 1.0);
}

struct ShellController : testing::Test {
  void SetUp() override {
    qmInit();
    qmInitCore();
    qmInitFramework();
    core::Clock::Set(1000000000000ull);
    api = std::make_unique<QmApi>();
    input = std::make_unique<QmInputManager>(api.get());
    labeler.reset(IPointLabeler::Create());
    widget = std::make_unique<QuillmoorWidget>(api.get(), input.get(), AABR<int>(0, 0, 320, 460));
    widget->SetAvatar(&avatar);
    widget->SetLabeler(labeler.get());
  }
  void Tick(double seconds = 0.04) {
    core::Clock::Advance(static_cast<uint64_t>(std::llround(seconds * 1e6)));
    widget->OnUpdate(0);
  }
  // Lets the start-up flight begin, then takes the camera over: the flight
  // is abandoned and the pose set here stands.
  void EndIntro(_tag_QmPos at, _tag_QmOrientation ort = {0, -90, 0}) {
    Tick();
    Tick();
    avatar.pos = at;
    avatar.ort = ort;
    Tick();
    ASSERT_FALSE(std::isfinite(widget->GetIntro().from.x));
    // Warm the frame-time average up to one tick.
    for (int i = 0; i < 5; ++i) Tick();
  }
  static _tag_QmMouseData Touch(int x, int y, int dx = 0, int dy = 0, int dz = 0, int dx2 = 0, int dy2 = 0) {
    _tag_QmMouseData t;
    t.x = x;
    t.y = y;
    t.dx = dx;
    t.dy = dy;
    t.dz = dz;
    t.dx2 = dx2;
    t.dy2 = dy2;
    return t;
  }
  void EnterNearGround() {
    ASSERT_TRUE(widget->ToggleCameraMode());
    for (int i = 0; i < 40 && (widget->GetCameraMode() != 1 || std::isfinite(widget->GetTurn().progress) ||
                               avatar.ort.pitch < -21);
         ++i)
      Tick();
    ASSERT_FALSE(std::isfinite(widget->GetTurn().progress));
  }

  shelltest::MemoryAvatar avatar;
  std::unique_ptr<QmApi> api;
  std::unique_ptr<QmInputManager> input;
  std::unique_ptr<IPointLabeler> labeler;
  std::unique_ptr<QuillmoorWidget> widget;
};

TEST_F(ShellController, FingerCountFlingAndTwoFingerMode) {
  // A release adds its last movement half again, truncated toward zero.
  for (const auto& [dx, want] : {std::pair{7, 10}, std::pair{-7, -10}, std::pair{1, 1}}) {
    SCOPED_TRACE(dx);
    widget->TouchesBegan(1, Touch(10, 10));
    widget->TouchesEnded(1, Touch(10, 10, dx));
    EXPECT_EQ(widget->GetTouch().dx, want);
    Tick();  // the frame takes the movement
  }

  // Unmatched ends leave the count at 0, so two fingers still make a gesture.
  widget->TouchesEnded(5, Touch(0, 0));
  EXPECT_EQ(widget->TouchesInGame(), 0);
  widget->OnLostInput();
  EXPECT_EQ(widget->TouchesInGame(), 0);

  widget->TouchesBegan(1, Touch(10, 10));
  widget->TouchesMoved(1, Touch(12, 10, 2));
  EXPECT_FALSE(widget->TwoFingerMode());
  widget->TouchesBegan(1, Touch(50, 50));
  EXPECT_EQ(widget->TouchesInGame(), 2);
  widget->TouchesMoved(2, Touch(14, 10, 2, 0, 0, 4, 4));
  EXPECT_TRUE(widget->TwoFingerMode());
  // One finger lifted: the other's drag goes on as a two-finger drag.
  widget->TouchesEnded(1, Touch(50, 50));
  const _tag_QmMouseData before = widget->GetTouch();
  widget->TouchesMoved(1, Touch(20, 10, 5, 3));
  EXPECT_TRUE(widget->TwoFingerMode());
  EXPECT_EQ(widget->GetTouch().dx, 0);
  EXPECT_EQ(widget->GetTouch().dy, 0);
  EXPECT_EQ(widget->GetTouch().dx2, before.dx2 + before.dx + 5);
  EXPECT_EQ(widget->GetTouch().dy2, before.dy2 + before.dy + 3);
  // A third finger ends the gesture.
  widget->TouchesBegan(2, Touch(60, 60));
  EXPECT_EQ(widget->TouchesInGame(), 3);
  EXPECT_FALSE(widget->TwoFingerMode());
  widget->OnLostInput();
  EXPECT_EQ(widget->TouchesInGame(), 0);
}

TEST_F(ShellController, ModeSwitchLocateAndDoubleTapThresholds) {
  EndIntro({0, 0, 2000001});
  EXPECT_FALSE(widget->ToggleCameraMode());
  avatar.pos.altitude = 2000000;
  EXPECT_TRUE(widget->ToggleCameraMode());
  EXPECT_EQ(widget->GetCameraMode(), 1);
  EXPECT_TRUE(widget->ToggleCameraMode());
  EXPECT_EQ(widget->GetCameraMode(), 0);

  widget->FlyToCurrLoc();  // no fix yet
  EXPECT_FALSE(std::isfinite(widget->GetFlight().progress));
  widget->SetCurrLoc({20, 30, kInf});
  for (const auto& [altitude, want] : {std::pair{8000.0, kInf}, std::pair{8001.0, 4000.0}}) {
    SCOPED_TRACE(altitude);
    avatar.pos.altitude = altitude;
    widget->FlyToCurrLoc();
    EXPECT_EQ(widget->GetFlight().progress, 0);
    EXPECT_EQ(widget->GetFlight().target.z, want);
    EXPECT_EQ(widget->GetFlight().target.x, 20);
  }

  // Mode 0 on the sky: a flight whose target has no coordinates.
  widget->OnDoubleTap(5, 5, 5, 5);
  EXPECT_EQ(widget->GetFlight().progress, 0);
  EXPECT_FALSE(std::isfinite(widget->GetFlight().target.x));
  EXPECT_FALSE(std::isfinite(widget->GetFlight().target.y));
  EXPECT_FALSE(std::isfinite(widget->GetFlight().target.z));
}

TEST_F(ShellController, DoubleTapNearGroundTurnsToThePixelAndNarrowsTheView) {
  EndIntro({40, 10, 1000}, {30, -20, 0});
  EnterNearGround();
  for (const auto& [fov, want] : {std::pair{53.0, 21.2}, std::pair{5.0, 3.392}, std::pair{200.0, 53.0}}) {
    SCOPED_TRACE(fov);
    avatar.ort = {30, -20, 0};
    avatar.fov = fov;
    widget->OnDoubleTap(160, 230, 160, 230);  // the centre
    EXPECT_NEAR(widget->GetTurn().target.x, 30, 1e-4);
    EXPECT_NEAR(widget->GetTurn().target.y, -20, 1e-4);
    EXPECT_NEAR(widget->GetTurn().target_fov, want, 1e-4);
  }
  // Off centre: the camera turns toward the tap, up for the top of the view
  // and east (a smaller heading) for its right.
  avatar.fov = 53;
  avatar.ort = {30, -20, 0};
  widget->OnDoubleTap(160, 30, 160, 30);
  EXPECT_GT(widget->GetTurn().target.y, -20 + 10);
  EXPECT_NEAR(widget->GetTurn().target.x, 30, 1e-4);
  widget->OnDoubleTap(300, 230, 300, 230);
  EXPECT_LT(widget->GetTurn().target.x, 30 - 10);
}

TEST_F(ShellController, StartUpFlightFirstFrameTimeAndTakeOver) {
  avatar.pos = {1, 2, 3000};
  Tick();
  EXPECT_DOUBLE_EQ(widget->FrameTime(), (4.0 / 15.0) / 5.0);
  EXPECT_EQ(avatar.pos.longitude, 0);
  EXPECT_EQ(avatar.pos.latitude, 0);
  EXPECT_EQ(avatar.pos.altitude, 20000000);
  double averaged = 0;
  int frames = 0;
  while (std::isfinite(widget->GetIntro().from.x) && frames < 200) {
    Tick();
    averaged += widget->FrameTime();
    ++frames;
  }
  // 0.4 of the averaged frame time per frame: over after 2.5 s of it.
  EXPECT_GE(averaged, 2.5 - 1e-9);
  EXPECT_LT(averaged - widget->FrameTime(), 2.5);
  EXPECT_EQ(avatar.pos.longitude, -105.275);
  EXPECT_EQ(avatar.pos.latitude, 40.005);
  EXPECT_EQ(avatar.pos.altitude, 15000000);
}

TEST_F(ShellController, StartUpFlightTakesTheFixAndADragEndsItForGood) {
  widget->SetCurrLoc({12, 34, kInf});
  Tick();
  EXPECT_EQ(widget->GetIntro().to.x, 12);
  EXPECT_EQ(widget->GetIntro().to.y, 34);
  for (int i = 0; i < 5; ++i) Tick();
  ASSERT_TRUE(std::isfinite(widget->GetIntro().from.x));
  widget->TouchesMoved(1, Touch(100, 100, 40));
  Tick();
  EXPECT_FALSE(std::isfinite(widget->GetIntro().from.x));
  const _tag_QmPos left = avatar.pos;
  for (int i = 0; i < 100; ++i) Tick();
  EXPECT_FALSE(std::isfinite(widget->GetIntro().from.x));
  EXPECT_NEAR(avatar.pos.altitude, left.altitude, 1);  // nothing flies it on
}

TEST_F(ShellController, OrbitInertiaAndClamps) {
  EndIntro({0, 0, 1000000});
  // 0.3 of what is left each frame: 30, 21, 14.7 pixels' worth.
  const double kx = 1000000 * 2e-08 * 1.2 * (1.1 / 1.1) * 0.9;
  widget->TouchesMoved(1, Touch(0, 0, 100));
  for (double pixels : {30.0, 21.0, 14.7}) {
    const double lon = avatar.pos.longitude;
    Tick();
    EXPECT_NEAR(lon - avatar.pos.longitude, pixels * kx, 1e-5) << pixels;
  }
  EXPECT_NEAR(avatar.pos.latitude, 0, 1e-9);
  EXPECT_EQ(avatar.pos.altitude, 1000000);

  struct Case {
    const char* name;
    _tag_QmPos at;
    int dy, dz;
    double lat, alt;
  } cases[] = {
      {"pinch down at 50 m", {0, 0, 50}, 0, 1000, 0, 50},
      {"pinch up at the ceiling", {0, 0, 25000000}, 0, -1000, 0, 25000000},
      {"north past the limit", {89, 0, 1000000}, 100000, 0, 89.1, 1000000},
      {"south past the limit", {-89, 0, 1000000}, -100000, 0, -89.1, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    avatar.pos = c.at;
    widget->TouchesMoved(1, Touch(0, 0, 0, c.dy, c.dz));
    Tick();
    EXPECT_NEAR(avatar.pos.latitude, c.lat, 1e-9);
    EXPECT_NEAR(avatar.pos.altitude, c.alt, 1e-6 * c.alt);  // what the row before left may still trickle in
    for (int i = 0; i < 60; ++i) Tick();  // let the rest of the movement run out at the clamp
    EXPECT_NEAR(avatar.pos.latitude, c.lat, 1e-4);
    EXPECT_NEAR(avatar.pos.altitude, c.alt, 1e-6 * c.alt);
  }
}

TEST_F(ShellController, NearGroundClampsAndPinchAgainstDrag) {
  EndIntro({0, 0, 1000});
  EnterNearGround();
  EXPECT_NEAR(avatar.ort.heading, 0, 1e-4);
  EXPECT_NEAR(avatar.ort.pitch, -20, 1e-4);
  EXPECT_NEAR(avatar.fov, 53, 1e-4);
  struct Case {
    const char* name;
    int dy, dz;
    double pitch, fov;  // NaN: not checked
  } cases[] = {
      {"up past the limit", 1000000, 0, 89.999, NAN},
      {"down past the limit", -1000000, 0, -89.999, NAN},
      {"spread to the narrowest", 0, 100000, NAN, 3.392},
      {"pinch to the widest", 0, -100000, NAN, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    widget->TouchesMoved(1, Touch(0, 0, 0, c.dy, c.dz));
    for (int i = 0; i < 60; ++i) Tick();
    if (!std::isnan(c.pitch)) {
      EXPECT_NEAR(avatar.ort.pitch, c.pitch, 1e-4);
    }
    if (!std::isnan(c.fov)) {
      EXPECT_NEAR(avatar.fov, c.fov, 1e-4);
    }
  }

  // A pinch and a two-finger drag together: the larger one moves.
  avatar.ort = {0, -20, 0};
  avatar.fov = 40;
  avatar.pos = {0, 0, 1000};
  widget->TouchesMoved(1, Touch(0, 0, 0, 0, 50, 10, 0));
  Tick();
  EXPECT_LT(avatar.fov, 40);
  EXPECT_EQ(avatar.pos.longitude, 0);
  for (int i = 0; i < 60; ++i) Tick();
  avatar.fov = 40;
  widget->TouchesMoved(1, Touch(0, 0, 0, 0, 10, 50, 0));
  Tick();
  EXPECT_NE(avatar.pos.longitude, 0);
  EXPECT_EQ(avatar.fov, 40);
}

TEST_F(ShellController, TurnsTakeTheirTimeAndModeChangesTurnTheCamera) {
  EndIntro({0, 0, 1000000}, {0, -80, 0});
  struct Case {
    double heading, seconds, fovDoneAt;  // fovDoneAt: share of the turn
  } cases[] = {{10, 1.0, 1.0}, {140, 2.0, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    avatar.ort = {0, -80, 0};
    avatar.fov = 53;
    widget->SetTargetOrtAndFov({c.heading, -80}, 30);
    double elapsed = 0, fovReachedAt = -1;
    while (widget->GetTurn().progress < kInf && elapsed < 5) {
      Tick();
      elapsed += widget->FrameTime();
      if (fovReachedAt < 0 && std::fabs(avatar.fov - 30) < 1e-9) fovReachedAt = elapsed;
    }
    EXPECT_NEAR(elapsed, c.seconds, 0.041);
    EXPECT_NEAR(fovReachedAt, c.seconds * c.fovDoneAt, 0.041);
    EXPECT_NEAR(avatar.ort.heading, c.heading, 1e-4);
  }

  avatar.pos.altitude = 1000;
  ASSERT_TRUE(widget->ToggleCameraMode());
  EXPECT_TRUE(widget->FrameWanted());
  Tick();
  EXPECT_EQ(widget->GetTurn().target.x, 0);
  EXPECT_EQ(widget->GetTurn().target.y, -20);
  EXPECT_EQ(widget->GetTurn().target_fov, 53);
  ASSERT_TRUE(widget->ToggleCameraMode());
  Tick();
  EXPECT_EQ(widget->GetTurn().target.y, -89.99);
  EXPECT_EQ(widget->GetTurn().target_fov, 53);
}

TEST_F(ShellController, FlightsArcRiseFromTheSkyAndLandLow) {
  // A quarter of the globe away at 1,000 km: an arc up to the ceiling.
  EndIntro({0, 0, 1000000});
  widget->SetCurrLoc({90, 0, kInf});
  widget->FlyToCurrLoc();
  Tick();
  EXPECT_EQ(widget->GetFlight().apex, 25000000);
  EXPECT_NEAR(widget->GetFlight().rate, 0.175 * 0.35, 1e-12);
  double top = 0;
  for (int i = 0; i < 800 && std::isfinite(widget->GetFlight().progress); ++i) {
    Tick();
    top = std::max(top, avatar.pos.altitude);
  }
  EXPECT_FALSE(std::isfinite(widget->GetFlight().progress));
  EXPECT_NEAR(top, 25000000, 1000);
  EXPECT_NEAR(avatar.pos.longitude, 90, 1e-4);
  EXPECT_NEAR(avatar.pos.altitude, 4000, 1);

  // A double tap on the sky: up over the point below, four times as high,
  // never to a pose that is not a number.
  avatar.pos = {10, 20, 1000000};
  widget->OnDoubleTap(5, 5, 5, 5);
  for (int i = 0; i < 300 && std::isfinite(widget->GetFlight().progress); ++i) {
    Tick();
    ASSERT_TRUE(std::isfinite(avatar.pos.altitude) && std::isfinite(avatar.pos.longitude) &&
                std::isfinite(avatar.pos.latitude));
  }
  EXPECT_NEAR(avatar.pos.altitude, 4000000, 1);
  EXPECT_NEAR(avatar.pos.latitude, 10, 1e-4);
  EXPECT_NEAR(avatar.pos.longitude, 20, 1e-4);

  // A short hop near sea level where longitudes are large: single-precision
  // read-back must not count as the user moving the camera.
  avatar.pos = {0, 170, 30};
  widget->SetCurrLoc({170.002, 0.001, kInf});
  widget->FlyToCurrLoc();
  for (int i = 0; i < 600 && std::isfinite(widget->GetFlight().progress); ++i) Tick();
  EXPECT_NEAR(avatar.pos.longitude, 170.002, 1e-4);
  EXPECT_NEAR(avatar.pos.latitude, 0.001, 1e-5);
}

TEST_F(ShellController, FramesAreWantedOnlyWhileSomethingMoves) {
  EXPECT_TRUE(widget->FrameWanted()) << "before the first frame";
  EndIntro({0, 0, 15000000});
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_FALSE(widget->FrameWanted()) << "settled";

  struct Case {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"a touch", [&] { widget->TouchesMoved(1, Touch(5, 5)); }},
      {"a finger down", [&] { widget->TouchesBegan(1, Touch(5, 5)); }},
      {"a turn", [&] { widget->SetTargetOrtAndFov({10, -90}, 53); }},
      {"a flight", [&] { widget->SetCurrLoc({1, 1, kInf}), widget->FlyToCurrLoc(); }},
      {"a mode change", [&] { avatar.pos.altitude = 1000, widget->ToggleCameraMode(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_TRUE(widget->FrameWanted());
    widget->OnLostInput();
    int ticks = 0;
    while (widget->FrameWanted() && ticks < 400) Tick(), ++ticks;
    EXPECT_LT(ticks, 400) << "never settled";
  }

  // A 100-pixel fling at 15,000 km: the frames stop once the pose no longer
  // changes in single precision.
  avatar.pos = {0, 0, 15000000};
  widget->TouchesMoved(1, Touch(0, 0, 100));
  int ticks = 0;
  while (widget->FrameWanted() && ticks < 100) Tick(), ++ticks;
  EXPECT_LE(ticks, 60);
  std::printf("frames after a 100-px fling at 15,000 km: %d\n", ticks);

  // After an idle pause the first frame counts one tick, not the pause.
  core::Clock::Advance(10000000);
  widget->TouchesMoved(1, Touch(0, 0, 1));
  Tick();
  EXPECT_NEAR(widget->FrameTime(), 0.04, 1e-9);
}

TEST_F(ShellController, AFrameThatCannotReadTheCameraWritesNothingAndWarnsOnce) {
  filetest::CaptureLog();
  avatar.fail = true;
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(avatar.writes, 0);
  EXPECT_EQ(widget->SkippedFrames(), 3u);
  int warnings = 0;
  for (const filetest::LogLine& line : filetest::Logged())
    if (line.msg.find("camera could not be read") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
  avatar.fail = false;
  Tick();
  EXPECT_EQ(avatar.writes, 1);
}

}  // namespace
