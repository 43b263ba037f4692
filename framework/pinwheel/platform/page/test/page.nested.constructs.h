#pragma once
// Pages that nest one construct, or two in turn, level after level: each
// level opens its boxes around words, some of which wrap, and the next
// level stands inside its innermost box. The constructs are those whose
// boxes the engine sizes by what they hold (tables with and without spans or set widths,
// cells beside words that wrap, table parts without their table, inline
// and CSS tables, floats, inline-blocks, positioned boxes, captions) and
// those around them (list items, shares of widths, smallest and largest
// widths, lines that do not wrap, details). For tests and benchmarks that
// count the work a nesting costs. Any thread; returns strings.
#include <string>
#include <vector>

namespace pagetest {

struct NestedConstruct {
  const char* name;
  const char* level;  // opens one level; the next goes at its end
  int elements;       // how deep one level nests elements
};

inline const std::vector<NestedConstruct>& NestedConstructs() {
  static const std::vector<NestedConstruct> kConstructs = {
      {"tables", "<table><tr><td>a b<td>", 4},
      {"cells beside wrapping words", "<table><tr><td>a word wrapping longerword text, in the m <td>", 4},
      {"spanning cells", "<table><tr><td colspan=6>a few words<tr><td>a<td>b<td>c<td>d<td>e<td>f<tr><td colspan=2>", 4},
      {"row spans", "<table><tr><td rowspan=2>a word wrapping longerword text<td>b<tr><td>", 4},
      {"captions", "<table><caption>a caption that wraps here</caption><tr><td>c<td>", 4},
      {"tables of a set width", "<table width=95% cellspacing=2><tr><td>x words that wrap ", 4},
      {"columns of a set width", "<table width=100%><tr><td width=40>a b<td width=60>", 4},
      {"lone cells", "<div style='display:table-cell'>x words that wrap ", 1},
      {"lone rows", "<div style='display:table-row'>x words that wrap ", 1},
      {"css tables", "<div style='display:table'><div style='display:table-cell'>x words that wrap ", 2},
      {"inline tables", "x <div style='display:inline-table'>y words that wrap ", 1},
      {"floats", "words that wrap <div style='float:left'>", 1},
      {"right floats", "words that wrap <div style='float:right'>", 1},
      {"inline-blocks", "words that wrap <span style='display:inline-block'>", 1},
      {"positioned boxes", "words <div style='position:absolute'>", 1},
      {"list items", "<ul><li>x words that wrap ", 2},
      {"shares of widths", "x words <div style='display:inline-block;width:90%'>", 1},
      {"smallest widths", "x words <div style='float:left;min-width:30px'>", 1},
      {"largest widths", "x words that wrap <div style='display:inline-block;max-width:300px'>", 1},
      {"lines that do not wrap", "x <div style='display:inline-block;white-space:nowrap'>z words ", 1},
      {"details", "<details open><summary>s</summary>x words that wrap ", 1},
  };
  return kConstructs;
}

// `levels` levels, taking `first` and `second` in turn.
inline std::string NestedPage(const NestedConstruct& first, const NestedConstruct& second, int levels) {
  std::string html = "<!DOCTYPE html><body>";
  for (int i = 0; i < levels; ++i) html += (i % 2 ? second : first).level;
  return html + "end";
}

// The most levels of `first` and `second` in turn a page may nest within
// the engine's bound on how deep elements nest (the document, html and
// body hold them, and the innermost holds its words).
inline int MostLevels(const NestedConstruct& first, const NestedConstruct& second, int deepest_elements) {
  const int room = deepest_elements - 4;
  int levels = 0;
  for (int depth = 0;; ++levels) {
    depth += (levels % 2 ? second : first).elements;
    if (depth > room) return levels;
  }
}

}  // namespace pagetest
