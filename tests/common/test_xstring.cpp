/*
 * Tests XString, a wide string whose copies share one block until one is written, along with its
 * length handling, search and edit helpers, the XException it throws with an HRESULT on bad
 * arguments or failed allocation, and XStringMap's exact key matching.
 */
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "common/xstring.h"

namespace {

TEST(XString, CopiesShareUntilWritten) {
    XString a(L"hello");
    XString b = a;
    EXPECT_EQ(a.GetString(), b.GetString());   // one block
    // Writing through one copy gives it a private block first, so the other keeps the old text.
    b.SetAt(0, L'j');
    EXPECT_STREQ(a.GetString(), L"hello");
    EXPECT_STREQ(b.GetString(), L"jello");
    EXPECT_NE(a.GetString(), b.GetString());
}

TEST(XString, EmptyAndNull) {
    XString a, b(static_cast<const wchar_t*>(nullptr)), c(L"");
    for (const XString* s : {&a, &b, &c}) {
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_EQ(s->GetLength(), 0);
        // A null pointer is taken as empty, and GetString still returns an empty string rather
        // than null.
        EXPECT_STREQ(s->GetString(), L"");
    }
    XString d(L"x");
    d.Empty();
    EXPECT_TRUE(d.IsEmpty());
}

TEST(XString, KeepsEmbeddedNulsByLength) {
    XString s(L"a\0b", 3);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetAt(2), L'b');
    // Length, not the terminator, decides equality, so "a\0b" differs from "a".
    EXPECT_FALSE(s == XString(L"a"));
    EXPECT_TRUE(s == XString(L"a\0b", 3));
}

TEST(XString, AppendGrowsAndMayReadItself) {
    XString s(L"ab");
    s += s;            // appends its own contents
    EXPECT_STREQ(s.GetString(), L"abab");
    // The source points into s's own block; from "abab" it takes "ba" at index 1, giving "ababba".
    s.Append(s.GetString() + 1, 2);
    EXPECT_STREQ(s.GetString(), L"ababba");
    XString big;
    for (int i = 0; i < 10000; ++i) big += L'x';
    EXPECT_EQ(big.GetLength(), 10000);
    EXPECT_EQ(big.Find(L'y'), -1);
}

TEST(XString, BufferForWin32Calls) {
    XString s;
    wchar_t* p = s.GetBuffer(MAX_PATH);
    DWORD n = GetEnvironmentVariableW(L"PATH", p, MAX_PATH);
    // GetEnvironmentVariableW returns the needed size, terminator included, when the buffer is too
    // small and writes nothing then, so any result of MAX_PATH or more keeps the string empty.
    s.ReleaseBuffer(n < MAX_PATH ? int(n) : 0);
    EXPECT_EQ(s.GetLength(), n < MAX_PATH ? int(n) : 0);
    XString t(L"abcdef");
    XString shared = t;
    wcscpy(t.GetBuffer(2), L"xy");   // writing makes the block private
    // Without a length, ReleaseBuffer takes it from the terminator, here 2.
    t.ReleaseBuffer();
    EXPECT_STREQ(t.GetString(), L"xy");
    EXPECT_STREQ(shared.GetString(), L"abcdef");
}

TEST(XString, SearchAndSlices) {
    XString s(L"C:\\dir\\file.txt");
    EXPECT_EQ(s.Find(L'\\'), 2);
    EXPECT_EQ(s.Find(L'\\', 3), 6);
    EXPECT_EQ(s.ReverseFind(L'\\'), 6);
    EXPECT_EQ(s.Find(L"file"), 7);
    EXPECT_EQ(s.Find(L"nope"), -1);
    EXPECT_EQ(s.Find(L'x', 99), -1);
    EXPECT_STREQ(s.Left(2).GetString(), L"C:");
    EXPECT_STREQ(s.Right(3).GetString(), L"txt");
    EXPECT_STREQ(s.Mid(7).GetString(), L"file.txt");
    EXPECT_STREQ(s.Mid(7, 4).GetString(), L"file");
    EXPECT_STREQ(s.Mid(100).GetString(), L"");
    EXPECT_STREQ(s.Left(-1).GetString(), L"");
    EXPECT_STREQ(s.Right(1000).GetString(), s.GetString());
}

TEST(XString, EditOperations) {
    XString s(L"a-b-c");
    EXPECT_EQ(s.Replace(L'-', L'+'), 2);
    EXPECT_STREQ(s.GetString(), L"a+b+c");
    EXPECT_EQ(s.Replace(L"+", L"++"), 2);
    EXPECT_STREQ(s.GetString(), L"a++b++c");
    EXPECT_EQ(s.Replace(L"", L"x"), 0);
    s.Insert(1, L"[");
    // Insert gives "a[++b++c", and Delete with one argument removes a single character.
    s.Delete(0);
    EXPECT_STREQ(s.GetString(), L"[++b++c");
    // A count past the end is clipped to the string's end.
    s.Delete(3, 100);
    EXPECT_STREQ(s.GetString(), L"[++");
    XString t(L"  MiXeD \t");
    EXPECT_STREQ(t.Trim().MakeLower().GetString(), L"mixed");
    EXPECT_STREQ(t.MakeUpper().GetString(), L"MIXED");
    EXPECT_EQ(XString(L"ABC").CompareNoCase(L"abc"), 0);
    // Compare is case-sensitive: 'A' is 0x41 and 'a' 0x61, so the result is negative.
    EXPECT_LT(XString(L"ABC").Compare(L"abc"), 0);
}

TEST(XString, BadArgumentsThrow) {
    XString s(L"abc");
    EXPECT_THROW(s.GetAt(3), XException);
    EXPECT_THROW(s.SetAt(-1, L'x'), XException);
    EXPECT_THROW(XString(L"abc", -1), XException);
    try {
        s.GetBuffer(-5);
        FAIL();
    } catch (const XException& e) {
        EXPECT_EQ(e.hr, E_INVALIDARG);
    }
}

TEST(XString, RefusedAllocationThrowsOutOfMemory) {
    try {
        XString s(L'x', 0x7FFFFFF0);   // beyond what a string may hold
        FAIL();
    } catch (const XException& e) {
        EXPECT_EQ(e.hr, E_OUTOFMEMORY);
    }
}

TEST(XString, CopiesAcrossThreadsKeepTheirCount) {
    XString shared(L"shared text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                XString copy = shared;
                (void)copy.GetLength();
            }
        });
    for (auto& t : threads) t.join();
    XString last = shared;
    // Eight threads make and drop 160,000 copies; afterwards the count must again show two
    // holders, so SetAt copies the block rather than writing into shared's text.
    last.SetAt(0, L'S');
    EXPECT_STREQ(shared.GetString(), L"shared text");
}

TEST(XStringMap, KeysCompareExactly) {
    XStringMap<int> map;
    map[L"Name"] = 1;
    map[L"name"] = 2;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(XString(L"Name")), 1);
    EXPECT_EQ(map.count(XString(L"NAME")), 0u);
}

}  // namespace
