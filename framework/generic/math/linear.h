#pragma once
// A small dense matrix (row-major, element (r, c) at r * cols + c) with
// Gauss-Jordan inversion. Sized at construction; only destroy() changes
// the size. Not copyable: the element array has one owner.
#include <cstdint>
#include <utility>

#include "framework/core/system/memory.h"

template <typename T>
class Matrix {
 public:
  unsigned long rows = 0, cols = 0;

  Matrix() {}
  Matrix(unsigned long r, unsigned long c) : rows(r), cols(c) {
    if (r * c > 0) {
      m_data = static_cast<T*>(mem::allocv(sizeof(T), uint32_t(r * c)));
      for (unsigned long i = 0; i < r * c; ++i) m_data[i] = T(0);
    }
  }
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
  Matrix(Matrix&& o) noexcept { swap(o); }
  Matrix& operator=(Matrix&& o) noexcept {
    destroy();
    swap(o);
    return *this;
  }
  ~Matrix() { destroy(); }

  T& operator()(unsigned long r, unsigned long c) { return m_data[r * cols + c]; }
  const T& operator()(unsigned long r, unsigned long c) const { return m_data[r * cols + c]; }

  void identity() {
    for (unsigned long r = 0; r < rows; ++r)
      for (unsigned long c = 0; c < cols; ++c) (*this)(r, c) = r == c ? T(1) : T(0);
  }
  // this = m^T, within this's size.
  void transpose(const Matrix& m) {
    for (unsigned long r = 0; r < rows && r < m.cols; ++r)
      for (unsigned long c = 0; c < cols && c < m.rows; ++c) (*this)(r, c) = m(c, r);
  }
  // this = a b.
  void multiply(const Matrix& a, const Matrix& b) {
    for (unsigned long r = 0; r < rows; ++r)
      for (unsigned long c = 0; c < cols; ++c) {
        T s = T(0);
        for (unsigned long k = 0; k < a.cols; ++k) s += a(r, k) * b(k, c);
        (*this)(r, c) = s;
      }
  }
  void add(const Matrix& m) {
    for (unsigned long i = 0; i < rows * cols; ++i) m_data[i] += m.m_data[i];
  }
  void swp_row(unsigned long i, unsigned long j) {
    for (unsigned long c = 0; c < cols; ++c) std::swap((*this)(i, c), (*this)(j, c));
  }
  // Row dst += f row src.
  void add_row(unsigned long dst, unsigned long src, T f) {
    for (unsigned long c = 0; c < cols; ++c) (*this)(dst, c) += f * (*this)(src, c);
  }
  void mul_row(unsigned long i, T f) {
    for (unsigned long c = 0; c < cols; ++c) (*this)(i, c) *= f;
  }

  // With this = the identity, leaves the inverse of m in this and reduces m
  // toward the identity in place. False when a pivot was (nearly) zero;
  // this then holds a meaningless result.
  bool solve(Matrix& m) {
    const T kTiny = T(2.220446049250313e-16);
    bool singular = false;
    for (unsigned long i = 0; i < cols && i < rows; ++i) {
      unsigned long pivot_row = i;
      T largest = T(0);
      for (unsigned long j = i; j < rows; ++j) {
        T sq = m(j, i) * m(j, i);
        if (sq > largest) {
          largest = sq;
          pivot_row = j;
        }
      }
      T pivot = m(pivot_row, i);
      if (pivot > -kTiny && pivot < kTiny) {
        m(i, i) = T(1);
        pivot = T(1);
        singular = true;
      }
      if (pivot_row != i) {
        m.swp_row(pivot_row, i);
        swp_row(pivot_row, i);
      }
      for (unsigned long j = 0; j < rows; ++j) {
        if (j == i) continue;
        T f = -m(j, i) / pivot;
        m.add_row(j, i, f);
        add_row(j, i, f);
      }
      m.mul_row(i, T(1) / pivot);
      mul_row(i, T(1) / pivot);
    }
    return !singular;
  }

  // Frees the elements; the size becomes 0 x 0.
  void destroy() {
    if (m_data) mem::freev(m_data);
    m_data = nullptr;
    rows = cols = 0;
  }

 private:
  void swap(Matrix& o) {
    std::swap(rows, o.rows);
    std::swap(cols, o.cols);
    std::swap(m_data, o.m_data);
  }

  T* m_data = nullptr;
};
