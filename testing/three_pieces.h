// The set of the in-process tests of the restore and its clean-up: three
// pieces, A.001 of 40000 bytes (two blocks), A.002 empty and A.003 of five,
// and A.000 listing them, restored into A.BIN.
#ifndef SPLIX_TESTING_THREE_PIECES_H_
#define SPLIX_TESTING_THREE_PIECES_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "files/check_value.h"
#include "testing/files_test_util.h"
#include "testing/operation_test_util.h"

namespace splix::op_test {

class ThreePiecesTest : public ::testing::Test {
 protected:
  // Puts the pieces and their log file on `disk`, and their check file when
  // `checked`.
  void PutPieces(TestDisk& disk, bool checked = false) const {
    disk.Put("A.001", first_);
    disk.Put("A.002", "");
    disk.Put("A.003", "three");
    disk.Put("A.000", LogOf(disk, {"A.001", "A.002", "A.003"}));
    if (checked) disk.Put("A.SUM", Sums());
  }

  // The check file of the three pieces.
  std::string Sums() const {
    std::string sums;
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"A.001", first_},
                                      {"A.002", ""},
                                      {"A.003", "three"}}) {
      CheckValue value;
      value.Add(bytes.data(), bytes.size());
      sums += value.Hex() + "  " + name + "\n";
    }
    return sums;
  }

  // Each of the pieces and the log file that `disk` still holds is as it was.
  void ExpectIntact(const TestDisk& disk) const {
    if (disk.Has("A.000")) {
      EXPECT_EQ(disk.Get("A.000"), LogOf(disk, {"A.001", "A.002", "A.003"}));
    }
    if (disk.Has("A.001")) {
      EXPECT_EQ(disk.Get("A.001"), first_);
    }
    if (disk.Has("A.002")) {
      EXPECT_EQ(disk.Get("A.002"), "");
    }
    if (disk.Has("A.003")) {
      EXPECT_EQ(disk.Get("A.003"), "three");
    }
    if (disk.Has("A.SUM")) {
      EXPECT_EQ(disk.Get("A.SUM"), Sums());
    }
  }

  const std::string first_ = files_test::NoCr(40000, 2);
  const std::string original_ = first_ + "three";
};

}  // namespace splix::op_test

#endif  // SPLIX_TESTING_THREE_PIECES_H_
