#pragma once
// The delegate's engine on the real shell: the globe controller's touches,
// modes and pending label, the framework's frames, the tile server's
// counts, the accelerometer and the engine's layer switches. Main thread
// only; the QuillmoorEngine is the program's and outlives this.
#include "framework/pinwheel/platform/app.engine.h"
#include "framework/pinwheel/shell/quillmoor.engine.h"

namespace platform {

class ShellEngine : public AppEngine, public LayerControl {
 public:
  // `wait_for_tiles`: on the settable clock a frame that waits only for
  // tiles first waits for one to arrive, so runs repeat frame for frame.
  ShellEngine(QuillmoorEngine* engine, bool wait_for_tiles) : m_engine(engine), m_wait_for_tiles(wait_for_tiles) {}

  std::string TakePendingLabel() override;
  bool CanChangeCameraMode() override { return Widget()->CanChangeCameraMode(); }
  int GetCameraMode() override { return Widget()->GetCameraMode(); }
  void FlyToCurrLoc() override { Widget()->FlyToCurrLoc(); }
  void ToggleCameraMode() override { Widget()->ToggleCameraMode(); }
  void SetCurrLoc(double lon, double lat, double alt) override { Widget()->SetCurrLoc(Vector3<double>(lon, lat, alt)); }
  void OnLostInput() override { Widget()->OnLostInput(); }
  unsigned NetworkCount() override;
  bool FrameWanted() override;
  void RequestFrame() override;
  void RunOnce() override;
  void Publish(const TouchEvent& event) override;
  void Gravity(double x, double y, double z) override;
  LayerControl* Layers() override { return this; }

  // LayerControl over the engine's container (its arguments are group first).
  bool LayersEnabled(int group) override { return m_engine->LayersEnabled(group); }
  void EnableLayers(bool flag, int group) override { m_engine->EnableLayers(group, flag); }
  // A row without its layer (none made yet) reads off and switches nothing.
  bool LayerEnabled(int index, int group) override { return Has(index, group) && m_engine->LayerEnabled(group, index); }
  void EnableLayer(int index, bool flag, int group) override {
    if (Has(index, group)) m_engine->EnableLayer(group, index, flag);
  }
  int NumLayers(int group) override { return group == 0 || group == 1 ? m_engine->GetNumLayers(group) : 0; }
  std::string LayerName(int index, int group) override;

  // A frame now, between ticks, written as a PNG (temporary name, then
  // renamed); false when it could not be written.
  bool Shot(const std::string& path);
  QuillmoorWidget* Widget() { return m_engine->GetWidget(); }
  QuillmoorEngine* Engine() { return m_engine; }

 private:
  bool Has(int index, int group) { return (group == 0 || group == 1) && index >= 0 && index < NumLayers(group); }

  QuillmoorEngine* m_engine;
  bool m_wait_for_tiles;
};

}  // namespace platform
