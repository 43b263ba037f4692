/*
 * Stands in for the engine and its layers in one object, turning most requests into short strings
 * in a single list, so that a test can check both what was asked and in which order. Answers come
 * from plain fields that the test may set at any time. Some queries, such as FrameWanted and the
 * camera mode, are answered without leaving an entry.
 */
#pragma once
// An engine for the delegate's tests: records what the delegate asks of it
// and answers from fields the test sets.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/app.engine.h"

namespace platformtest {

using platform::AppEngine;
using platform::LayerControl;
using platform::TouchEvent;

struct RecordingEngine : AppEngine, LayerControl {
  std::string TakePendingLabel() override {
    calls.push_back("label");
    // Hands the label over once: it is copied before the clear, and a second call returns an empty
    // string until the test sets another.
    std::string l = label;
    label.clear();
    return l;
  }
  bool CanChangeCameraMode() override { return can_change; }
  int GetCameraMode() override { return mode; }
  void FlyToCurrLoc() override { calls.push_back("fly"); }
  void ToggleCameraMode() override { calls.push_back("toggle mode"); }
  void SetCurrLoc(double lon, double lat, double alt) override {
    // Degrees are cut to whole numbers, and only a positive infinite altitude is told apart: 5.3,
    // 52.8 and infinity give "fix 5,52,inf".
    calls.push_back("fix " + std::to_string(int(lon)) + "," + std::to_string(int(lat)) +
                    (std::isinf(alt) && alt > 0 ? ",inf" : ",?"));
  }
  void OnLostInput() override { calls.push_back("lost"); }
  unsigned NetworkCount() override {
    calls.push_back("network");
    return network;
  }
  bool FrameWanted() override { return wanted; }
  void RequestFrame() override { calls.push_back("update"); }
  void RunOnce() override { calls.push_back("run"); }
  // The event's name and its nonzero keys: "TouchesMoved n=1 x=3 dx=2".
  void Publish(const TouchEvent& e) override {
    std::string line = e.name.substr(9);
    // Keys come in the payload's own order, and values are cut to whole numbers.
    for (const auto& [key, value] : e.payload)
      if (value.number() != 0) line += " " + key + "=" + std::to_string(int(value.number()));
    calls.push_back(line);
  }
  void Gravity(double x, double y, double z) override {
    char text[64];
    std::snprintf(text, sizeof text, "gravity %.3f %.3f %.3f", x, y, z);
    calls.push_back(text);
  }
  // Layer calls come back to this object and so land in the same list as the rest.
  LayerControl* Layers() override { return this; }
  bool LayersEnabled(int) override { return true; }
  void EnableLayers(bool, int) override {}
  // Only group 1 has enabled layers. The group is tested first because looking up an unknown index
  // adds it to the map as off.
  bool LayerEnabled(int index, int group) override { return group == 1 && enabled[index]; }
  void EnableLayer(int index, bool flag, int group) override {
    calls.push_back("enable " + std::to_string(index) + (flag ? " on" : " off") + " of " + std::to_string(group));
    enabled[index] = flag;
  }
  int NumLayers(int) override { return 3; }
  std::string LayerName(int, int) override { return ""; }

  std::string label;
  bool can_change = true;
  int mode = 0;
  unsigned network = 0;
  bool wanted = false;
  // Indices 0 to 2 match the count that NumLayers gives.
  std::map<int, bool> enabled = {{0, true}, {1, true}, {2, true}};
  std::vector<std::string> calls;
};

}  // namespace platformtest
