#pragma once
// The system's container names. They are the standard containers: every
// component shares one string and container type across its interfaces.
// (mem::stl_allocator stays available for code that wants counted blocks.)
#include <deque>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "framework/generic/rawarray.h"

namespace qm {
using string = std::string;
template <typename T>
using vector = std::vector<T>;
template <typename K, typename V, typename C = std::less<K>>
using map = std::map<K, V, C>;
template <typename T>
using deque = std::deque<T>;
template <typename T, typename Container = std::deque<T>>
using queue = std::queue<T, Container>;
}  // namespace qm
