// The small dense matrix and its Gauss-Jordan solve.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <type_traits>

#include "framework/generic/math/linear.h"

namespace {

// Loads small matrices by hand or at random and checks elimination, row operations and release
// against known results. Fill writes values in row order: with 3 columns, i = 4 lands at (1, 1).
// Its common_type parameter keeps the list out of deduction, so T comes from m alone. For an
// inverse, the result matrix is set to identity first, then solve reduces its argument and applies
// the same steps to it.
template <typename T>
void Fill(Matrix<T>& m, std::initializer_list<typename std::common_type<T>::type> values) {
  unsigned long i = 0;
  for (T v : values) {
    m(i / m.cols, i % m.cols) = v;
    ++i;
  }
}

TEST(Matrix, SolveInvertsADiagonalAndRejectsASingular) {
  Matrix<double> m(2, 2), inv(2, 2);
  Fill(m, {2, 0, 0, 4});
  inv.identity();
  EXPECT_TRUE(inv.solve(m));
  EXPECT_EQ(inv(0, 0), 0.5);
  EXPECT_EQ(inv(0, 1), 0);
  EXPECT_EQ(inv(1, 0), 0);
  EXPECT_EQ(inv(1, 1), 0.25);
  EXPECT_EQ(m(0, 0), 1);  // m is reduced in place
  EXPECT_EQ(m(1, 1), 1);

  Matrix<double> s(2, 2), si(2, 2);
  // Row 1 is twice row 0, so elimination leaves a zero row and no second pivot.
  Fill(s, {1, 2, 2, 4});
  si.identity();
  EXPECT_FALSE(si.solve(s));

  Matrix<double> z(3, 3), zi(3, 3);  // an all-zero column
  Fill(z, {0, 1, 2, 0, 3, 4, 0, 5, 7});
  zi.identity();
  EXPECT_FALSE(zi.solve(z));
}

TEST(Matrix, SolveNeedsPivoting) {
  Matrix<float> m(2, 2), inv(2, 2);
  // The zero at (0, 0) can't be a pivot, so the rows must be swapped; this matrix is its own
  // inverse.
  Fill(m, {0.f, 1.f, 1.f, 0.f});
  inv.identity();
  ASSERT_TRUE(inv.solve(m));
  EXPECT_EQ(inv(0, 1), 1.f);
  EXPECT_EQ(inv(1, 0), 1.f);
  EXPECT_EQ(inv(0, 0), 0.f);
}

TEST(Matrix, RandomInverseTimesOriginalIsIdentity) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(-3, 3);
  for (unsigned long n : {1ul, 3ul, 6ul}) {
    Matrix<double> a(n, n), work(n, n), inv(n, n), product(n, n);
    // a keeps the original values, because solve overwrites work.
    for (unsigned long r = 0; r < n; ++r)
      for (unsigned long c = 0; c < n; ++c) a(r, c) = work(r, c) = u(rng);
    inv.identity();
    ASSERT_TRUE(inv.solve(work));
    product.multiply(a, inv);
    for (unsigned long r = 0; r < n; ++r)
      for (unsigned long c = 0; c < n; ++c) EXPECT_NEAR(product(r, c), r == c ? 1 : 0, 1e-10);
  }
}

TEST(Matrix, RowOpsTransposeAddAndDestroy) {
  Matrix<double> m(2, 3), t(3, 2);
  Fill(m, {1, 2, 3, 4, 5, 6});
  t.transpose(m);
  EXPECT_EQ(t(2, 1), 6);
  EXPECT_EQ(t(0, 1), 4);
  m.swp_row(0, 1);
  EXPECT_EQ(m(0, 0), 4);
  m.add_row(1, 0, -1);  // row 1 = (1,2,3) - (4,5,6)
  EXPECT_EQ(m(1, 2), -3);
  // Row 1 is (-3, -3, -3) by now, so each element becomes 6.
  m.mul_row(1, -2);
  EXPECT_EQ(m(1, 0), 6);
  Matrix<double> ones(2, 3);
  Fill(ones, {1, 1, 1, 1, 1, 1});
  m.add(ones);
  EXPECT_EQ(m(0, 0), 5);
  m.destroy();
  EXPECT_EQ(m.rows, 0u);
  EXPECT_EQ(m.cols, 0u);
  m.destroy();  // twice is harmless
}

}  // namespace
