#pragma once
// Whether the filters have news for the screen: a script changed a filter's
// settings, or a label picture is being decoded or was decoded, since the
// last frame. A settled globe asks, so such changes show without a camera
// move and an unchanged globe still draws nothing. Main thread.
namespace VectorLayer {

// A filter's settings changed, or a label picture arrived.
void NoteFilterChange();
// Something was noted since FiltersShown, or a label picture is decoding.
bool FiltersWantFrame();
// The frame that shows the news has started.
void FiltersShown();

}  // namespace VectorLayer
