#pragma once
// A spring-back slider: a straight bar between two pixels of the overlay's
// widget with a button at each end and a knob in the middle. It is a rate
// control: the knob rests at the centre (logical 0.5), the start button holds
// it at 0.15, the end button at 0.85, a drag moves it with the pointer, and
// on release it springs back. Its opacity follows a float the owner keeps.
//
// A bar too short for its parts (or too thin to hit) is left out until a
// usable Setup: nothing is hit, nothing drawn, the knob counts as at rest.
// Main thread only; the slider owns its textures.
#include "framework/generic/containers.h"
#include "framework/generic/math/aabr.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/vector.h"
#include "quillmoor/client/ui/ui.texture.h"

class Slider {
 public:
  enum Part { kNone = -1, kStartButton = 0, kEndButton = 1, kKnob = 2, kBar = 3 };

  // alpha: the opacity, read at every Render; it must outlive the slider.
  explicit Slider(float* alpha);

  // Takes the eight textures name + "_i_j" (part i, j 0 normal, 1 highlighted).
  void Init(const qm::string& name);
  // The bar from p0 to p1 in widget pixels; thickness, button and knob sizes
  // in pixels.
  void Setup(Vector2<int> p0, Vector2<int> p1, int thickness, int button, int knob);
  // Pixels in the widget's own coordinates; the button is not looked at.
  void OnMouseDown(int x, int y, unsigned button);
  void OnMouseMove(int x, int y);
  void OnMouseUp(int x, int y, unsigned button);
  // Every frame: rect is the widget's relative rectangle, pointer in widget pixels.
  void Update(const AABR<int>& rect, Vector2<int> pointer);
  void Render();

  // The knob's logical position: 0 and 1 at the ends of its travel, 0.5 at rest.
  float GetPosition() const { return posPhysicalToLogical(m_position); }
  float posPhysicalToLogical(float x) const;
  // The part under a pointer in widget pixels (kNone between the parts or
  // off the bar); offset, when given, is set to where the knob was hit
  // relative to its centre, in bar units.
  int pointerPosToButtonIndex(Vector2<int> pointer, float* offset) const;
  // Whether the last Setup gave a bar long and thick enough for its parts.
  bool Usable() const { return m_usable; }
  // The highlight state (0 normal, 1 highlighted) of a part.
  int CurrentTexture(int part) const { return m_current[part]; }

  Vector2<float> m_p0{0, 0}, m_p1{0, 0};
  int m_thickness = 0, m_button = 0, m_knob = 0;
  float m_length = 0.0f;
  float m_button_fraction = 0.0f;  // b = button / L
  float m_knob_fraction = 0.0f;    // k = knob / L
  float m_angle = 0.0f;
  AABR<int> m_bounds;              // widget pixels
  AABR<int> m_viewport;            // m_bounds moved by the widget's origin
  float m_position = 0.5f;         // the knob centre in bar units
  int m_pressed = kNone;
  float m_grab_offset = 0.0f;
  Matrix44<float> m_mvp, m_mvp_inverse, m_knob_matrix;

 private:
  void BuildMatrices();
  // The pointer (widget pixels) in bar units.
  Vector2<float> ToBarUnits(Vector2<int> pointer) const;
  // b + k/2: the knob centre's least position.
  float TravelStart() const { return m_button_fraction + m_knob_fraction * 0.5f; }

  float* m_alpha;
  bool m_usable = false;
  Vector2<float> m_middle[4], m_start[4], m_end[4];
  UiTexture m_textures[4][2];
  int m_current[4] = {0, 0, 0, 0};
};
