/*
 * Exercises the error stack through the one text it renders: entries are pushed, GetErrString
 * appends them newest first to the caller's string, and the result is compared literally. Copying,
 * moving, clearing, null texts and overlong texts are covered.
 */
#include "otverrstack.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace NS_ORV_OTV2;

TEST(ErrInfoStack, ReadsNewestFirstAndAppends)
{
    CErrInfoStack stack;
    std::string text = "before\n";
    stack.GetErrString(text);
    EXPECT_EQ(text, "before\n"); // empty stack leaves the text alone

    stack.PushErr("a", "x");
    stack.PushErr("b", "y");
    text.clear();
    stack.GetErrString(text);
    EXPECT_EQ(text, "[b]-[y]\n[a]-[x]\n");
    stack.GetErrString(text);
    EXPECT_EQ(text, "[b]-[y]\n[a]-[x]\n[b]-[y]\n[a]-[x]\n");

    CErrInfoStack copy(stack);
    stack.Clear();
    text.clear();
    stack.GetErrString(text);
    EXPECT_EQ(text, "");
    copy.GetErrString(text);
    EXPECT_EQ(text, "[b]-[y]\n[a]-[x]\n");

    CErrInfoStack moved(std::move(copy));
    EXPECT_EQ(moved.Count(), 2);
}

// Texts longer than the entry buffers once overran them.
TEST(ErrInfoStack, CutsOverlongTextsSafelyAtCharacterBoundaries)
{
    const std::string longWhere(80, 'w');
    std::string longWhat;
    for (int i = 0; i < 400; ++i)
        longWhat += "振"; // three bytes each
    CErrInfoStack stack;
    stack.PushErr(longWhere.c_str(), longWhat.c_str());
    // Null texts count as empty, and as the newest entry this one is printed first, ahead of the
    // cut one.
    stack.PushErr(nullptr, nullptr);
    std::string text;
    stack.GetErrString(text);
    // 1023 / 3 * 3 is 1023, so 341 whole characters remain of the 400 pushed.
    const std::string expectedWhat = longWhat.substr(0, 1023 / 3 * 3);
    EXPECT_EQ(text, "[]-[]\n[" + longWhere.substr(0, 49) + "]-[" + expectedWhat + "]\n");
}
