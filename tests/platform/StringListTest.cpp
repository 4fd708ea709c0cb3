/*
 * Tests TStringList. Indexes are zero-based and checked on every access, throwing
 * EStringListError. Text joins the items with CRLF and adds no break after the last item, and
 * SetText splits the text at CRLF, a bare LF or a bare CR.
 */
#include <gtest/gtest.h>

#include "platform/StringList.h"

namespace {

TEST(TStringList, AddsCountsAndIndexes) {
  TStringList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Add("first"), 0);
  EXPECT_EQ(list.Add("second"), 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1], "second");
  list[0] = "changed";
  EXPECT_EQ(list.Strings(0), "changed");
  EXPECT_EQ(list.IndexOf("second"), 1);
  EXPECT_EQ(list.IndexOf("none"), -1);
  list.Insert(0, "zero");
  // After the Insert the items are zero, changed, second, so index 2 removes "second".
  list.Delete(2);
  EXPECT_EQ(list.Text(), "zero\r\nchanged");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), "");
}

TEST(TStringList, RefusesIndexesOutsideTheList) {
  TStringList list;
  list.Add("only");
  EXPECT_THROW(list[1], EStringListError);
  EXPECT_THROW(list[-1], EStringListError);
  EXPECT_THROW(list.Delete(1), EStringListError);
  // Index 3 lies beyond Count, which is 1.
  EXPECT_THROW(list.Insert(3, "x"), EStringListError);
  try {
    (void)list[-5];
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (-5)");
  }
}

TEST(TStringList, TextJoinsWithCrLfAndSetTextSplitsEveryLineBreak) {
  TStringList list;
  // The trailing break does not add an empty item, so the result is 6 items, and "\n\n" gives 2.
  list.SetText("a\r\nb\nc\rd\r\n\r\ne\n");
  ASSERT_EQ(list.Count(), 6);
  EXPECT_EQ(list[3], "d");
  EXPECT_EQ(list[4], "");
  EXPECT_EQ(list[5], "e");
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\nd\r\n\r\ne");
  list.SetText("\n\n");
  EXPECT_EQ(list.Count(), 2);
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
