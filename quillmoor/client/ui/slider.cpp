/*
 * Draws a bar with two buttons and a knob and turns presses into a knob position. Setup computes
 * the geometry and the matrix from bar units to the viewport; its inverse maps pointers back, so
 * hits and drawing agree. In bar units x runs from 0 to 1 along the bar and y from 0 to 1 across
 * it. Mouse events only note the pressed part and highlights; Update then places the knob, and
 * Render draws with what Update left.
 */
#include "quillmoor/client/ui/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"

namespace {
constexpr IBlend::BlendingFactor kSrcAlpha = 6, kOneMinusSrcAlpha = 7;
// The quad's texture coordinates: image top at the bar's y = 1.
const Vector2<float> kTexcoords[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
// Centred on x = 0, so the translation by m_position puts the knob's centre there.
const Vector2<float> kKnobQuad[4] = {{-0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {-0.5f, 1}};
}  // namespace

Slider::Slider(float* alpha) : m_alpha(alpha) {
  for (int i = 0; i < 4; ++i) m_middle[i] = m_start[i] = m_end[i] = Vector2<float>(0, 0);
}

void Slider::Init(const qm::string& name) {
  char suffix[32];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) {
      std::snprintf(suffix, sizeof suffix, "_%i_%i", i, j);
      m_textures[i][j].Load(name + suffix);
    }
}

// Also drops a running press and centres the knob. An unusable bar keeps its former matrices,
// which is why hit test, Update and Render check m_usable first.
void Slider::Setup(Vector2<int> p0, Vector2<int> p1, int thickness, int button, int knob) {
  m_p0 = Vector2<float>(float(p0.x), float(p0.y));
  m_p1 = Vector2<float>(float(p1.x), float(p1.y));
  m_thickness = thickness;
  m_button = button;
  m_knob = knob;
  const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  m_length = float(length);
  // The sideways half thickness, truncated to whole pixels.
  Vector2<int> n(0, 0);
  if (length > 0) {
    const double half = thickness * 0.5;
    // Perpendicular to the bar: from (10, 50) to (210, 50) with thickness 20, n is (0, -10) and
    // the box runs from (10, 40) to (210, 60).
    n = Vector2<int>(int(dy / length * half), int(-dx / length * half));
  }
  m_bounds = AABR<int>(std::min(p0.x, p1.x) - std::abs(n.x), std::min(p0.y, p1.y) - std::abs(n.y),
                       std::max(p0.x, p1.x) + std::abs(n.x), std::max(p0.y, p1.y) + std::abs(n.y));
  // The parts need room: buttons and knob shorter than the bar, a box with
  // area to normalise pointers in. Otherwise the bar is left out.
  m_usable = length > 2.0 * button + knob && button >= 0 && knob > 0 && thickness > 0 &&
             m_bounds.max.x > m_bounds.min.x && m_bounds.max.y > m_bounds.min.y;
  m_pressed = kNone;
  m_position = 0.5f;
  if (!m_usable) {
    // With both fractions 0 the travel is the whole bar, and GetPosition still returns 0.5.
    m_button_fraction = m_knob_fraction = 0.0f;
    return;
  }
  m_button_fraction = float(button) / m_length;
  m_knob_fraction = float(knob) / m_length;
  const float b = m_button_fraction;
  // Corners in the order of kTexcoords, which all three quads share.
  m_middle[0] = {b, 0}, m_middle[1] = {1 - b, 0}, m_middle[2] = {1 - b, 1}, m_middle[3] = {b, 1};
  m_start[0] = {0, 0}, m_start[1] = {b, 0}, m_start[2] = {b, 1}, m_start[3] = {0, 1};
  m_end[0] = {1 - b, 0}, m_end[1] = {1, 0}, m_end[2] = {1, 1}, m_end[3] = {1 - b, 1};
  BuildMatrices();
}

// The bar's matrices depend on its geometry only: made here so a press that
// comes before the next frame is mapped already.
void Slider::BuildMatrices() {
  float a = std::acos((m_p1.x - m_p0.x) / m_length);
  // acos gives only 0 to pi; the sign of the y difference tells the two directions apart.
  if (!(m_p1.y - m_p0.y > 0)) a = -a;
  m_angle = a;
  const float d = float(m_bounds.max.x - m_bounds.min.x) * 0.5f;
  const float e = float(m_bounds.max.y - m_bounds.min.y) * 0.5f;
  Matrix44<float> projection;
  projection.orthogonal_projection(-d, d, -e, e, 0, 1);
  Matrix44<float> scale;
  scale.scale(Vector4<float>(m_length, float(m_thickness), 1, 1));
  // Applied from right to left: centre the unit square on the origin, stretch it to pixels, then
  // rotate. The projection is centred the same way, so the bar fills its box.
  const Matrix44<float> model =
      Matrix44<float>::create_rotate_z(a) * scale * Matrix44<float>::create_translate(Vector3<float>(-0.5f, -0.5f, 0));
  m_mvp = projection * model;
  m_mvp_inverse = m_mvp;
  m_mvp_inverse.inverse_general();
}

float Slider::posPhysicalToLogical(float x) const {
  // With b = 0.15 and k = 0.2, c is 0.25: x = 0.25 maps to 0, 0.5 to 0.5 and 0.75 to 1.
  const float c = TravelStart();
  return (x - c) / (1.0f - 2.0f * c);
}

Vector2<float> Slider::ToBarUnits(Vector2<int> pointer) const {
  const Vector2<double> q = m_bounds.normalize(Vector2<double>(pointer.x, pointer.y));
  // The pointer's place in the box goes from 0..1 to -1..1 before the inverse is applied. A
  // quarter of the way along a level bar running to the right gives x = 0.25.
  const Vector4<float> v = m_mvp_inverse * Vector4<float>(float(2 * q.x - 1), float(2 * q.y - 1), 0, 1);
  return Vector2<float>(v.x, v.y);
}

int Slider::pointerPosToButtonIndex(Vector2<int> pointer, float* offset) const {
  if (!m_usable) return kNone;
  const Vector2<float> v = ToBarUnits(pointer);
  // Written as a negation so that NaN coordinates count as a miss.
  if (!(v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1)) return kNone;
  const float b = m_button_fraction, k = m_knob_fraction;
  if (v.x < b) return kStartButton;
  if (v.x > 1 - b) return kEndButton;
  // The knob is tested at the centre, where it rests whenever nothing is pressed.
  if (-k / 2 < v.x - 0.5f && v.x - 0.5f < k / 2) {
    if (offset) *offset = v.x - 0.5f;
    return kKnob;
  }
  return kNone;
}

// The grab offset is written only on a knob hit; for other parts the old value stays and is not
// read.
void Slider::OnMouseDown(int x, int y, unsigned) { m_pressed = pointerPosToButtonIndex(Vector2<int>(x, y), &m_grab_offset); }

void Slider::OnMouseMove(int x, int y) {
  for (int& c : m_current) c = 0;
  // While a part is held nothing lights up by hovering; Render highlights the held part itself.
  if (m_pressed != kNone) return;
  const int part = pointerPosToButtonIndex(Vector2<int>(x, y), nullptr);
  if (part >= 0 && part <= kBar) m_current[part] = 1;
}

void Slider::OnMouseUp(int, int, unsigned) {
  for (int& c : m_current) c = 0;
  m_pressed = kNone;
}

void Slider::Update(const AABR<int>& rect, Vector2<int> pointer) {
  if (!m_usable) return;
  const float c = TravelStart();
  const float travel = 1.0f - 2.0f * c;
  // Each frame starts from the centre, so a released knob is back at rest with the next Update.
  float x = 0.5f;
  if (m_pressed == kStartButton) x = c + travel * 0.15f;
  if (m_pressed == kEndButton) x = c + travel * 0.85f;
  // The knob follows the pointer, the grab offset kept.
  if (m_pressed == kKnob) x = ToBarUnits(pointer).x - m_grab_offset;
  // Keeps the whole knob between the buttons, however far the pointer goes.
  m_position = std::min(std::max(x, c), 1.0f - c);

  m_viewport = m_bounds + rect.min;
  Matrix44<float> knob_scale;
  knob_scale.scale(Vector4<float>(m_knob_fraction, 1, 1, 1));
  // The quad is narrowed to the knob's width first and moved after, so the scale does not shrink
  // the shift.
  m_knob_matrix = Matrix44<float>::create_translate(Vector3<float>(m_position, 0, 0)) * knob_scale;
}

void Slider::Render() {
  IOpenGL* gl = global::gl;
  if (!m_usable || !gl || !gl->m_viewport || !gl->m_blend || !gl->m_fragment_test) return;
  // Set on every draw because OnMouseMove clears all highlights, even during a press.
  if (m_pressed >= 0) m_current[m_pressed] = 1;
  gl->m_viewport->SetWindow(m_viewport);
  gl->m_blend->SetEnabled(true);
  gl->m_blend->SetFunction(kSrcAlpha, kOneMinusSrcAlpha);
  gl->m_fragment_test->SetDepthTest(false);
  const Vector4<float> colour(1, 1, 1, *m_alpha);
  const Vector2<float>* quads[3] = {m_middle, m_start, m_end};
  const int parts[3] = {kBar, kStartButton, kEndButton};
  for (int i = 0; i < 3; ++i) {
    UiTexture& t = m_textures[parts[i]][m_current[parts[i]]];
    if (t.Usable()) DrawUiQuad(quads[i], kTexcoords, t.m_texture, m_mvp, colour);
  }
  // Drawn last so that it lies over the bar.
  UiTexture& knob = m_textures[kKnob][m_current[kKnob]];
  if (knob.Usable()) DrawUiQuad(kKnobQuad, kTexcoords, knob.m_texture, m_mvp * m_knob_matrix, colour);
  // Depth test on and blending off are set outright; the state before the call is not saved.
  gl->m_fragment_test->SetDepthTest(true);
  gl->m_blend->SetEnabled(false);
}
