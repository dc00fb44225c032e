/*
 * Exercises the XML reader through ParseText on wide text and Parse on a raw byte block, checking
 * the tree, entity handling, positions and error codes. The document is itself the root element,
 * so name, attributes and children are read from it, and after a failure its line and column hold
 * the error position. Parse picks an encoding from a byte order mark or the declaration, then
 * reads up to the first NUL or the block's end.
 */
#include "common/xml.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Uses at() so a missing child throws instead of reading past the vector.
const XXmlElement& Child(const XXmlElement& e, size_t i) {
    return *e.children.at(i);
}

std::wstring Attr(const XXmlElement& e, const wchar_t* name) {
    const XXmlAttribute* a = e.FindAttribute(name);
    return a ? a->value.ToStd() : L"<none>";
}

// Parses bytes through Parse (the document's raw block).
int ParseBytes(XXmlDocument& doc, const std::string& bytes) {
    EXPECT_TRUE(doc.raw.Assign(bytes.data(), int64_t(bytes.size())));
    // Assign copies the bytes into the raw block and Parse then decodes them, so the returned 1 or
    // 0 reflects the encoding choice as well as the syntax.
    return doc.Parse();
}

std::string Utf16Bytes(const std::wstring& text) {
    // wchar_t is two bytes on Windows, so this yields UTF-16LE bytes, which match the FF FE mark
    // the tests put in front.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::wstring NestedDocument(int depth) {
    std::wstring s;
    // Seven characters per level: three for "<a>" and four for "</a>".
    s.reserve(size_t(depth) * 7);
    for (int i = 0; i < depth; ++i) s += L"<a>";
    for (int i = 0; i < depth; ++i) s += L"</a>";
    return s;
}

}  // namespace

TEST(XmlReader, BuildsTheTree) {
    XXmlDocument doc;
    ASSERT_EQ(doc.ParseText(L"<?xml version=\"1.0\"?>\n"
                            L"<?skin tool?>\n"
                            L"<!-- before -->\n"
                            L"<skin name='main' size=\"2\">\n"
                            L"  <button id=\"ok\" text='a &amp; b &lt;c&gt; &quot;q&quot; &apos;s&apos;'/>\n"
                            L"  hello &amp;lt; world\n"
                            L"  <![CDATA[<b>raw &amp;</b>]]>\n"
                            L"  <?script run()?>\n"
                            L"  <!-- c -- d -->\n"
                            L"  <empty></empty>\n"
                            L"</skin>\n"
                            L"<!-- after -->\n"),
              1);
    EXPECT_EQ(doc.error.errorCode, 0u);
    EXPECT_EQ(doc.kind, XML_NODE_ELEMENT);
    EXPECT_EQ(doc.name, L"skin");
    EXPECT_EQ(Attr(doc, L"name"), L"main");
    EXPECT_EQ(Attr(doc, L"size"), L"2");
    // The declaration, the skin instruction and the comments outside the root add no children, nor
    // do the inner comment or the whitespace between elements; the five are button, text, CDATA,
    // instruction and empty.
    ASSERT_EQ(doc.children.size(), 5u);

    const XXmlElement& button = Child(doc, 0);
    EXPECT_EQ(button.kind, XML_NODE_ELEMENT);
    EXPECT_EQ(button.name, L"button");
    EXPECT_EQ(Attr(button, L"text"), L"a & b <c> \"q\" 's'");
    EXPECT_TRUE(button.children.empty());

    const XXmlElement& text = Child(doc, 1);
    EXPECT_EQ(text.kind, XML_NODE_TEXT);
    // Leading whitespace before "hello" is dropped, while the trailing newline and indent up to
    // the CDATA are kept.
    EXPECT_EQ(text.name, L"hello &lt; world\n  ");   // one pass of entity replacement

    const XXmlElement& cdata = Child(doc, 2);
    EXPECT_EQ(cdata.kind, XML_NODE_CDATA);
    EXPECT_EQ(cdata.name, L"<b>raw &amp;</b>");

    const XXmlElement& pi = Child(doc, 3);
    EXPECT_EQ(pi.kind, XML_NODE_INSTRUCTION);
    EXPECT_EQ(pi.name, L"script");
    // The instruction's target becomes the name and the rest, without the separating space,
    // becomes the text.
    EXPECT_EQ(pi.text, L"run()");

    EXPECT_EQ(Child(doc, 4).name, L"empty");
    EXPECT_TRUE(Child(doc, 4).children.empty());
}

TEST(XmlReader, EmptyElementAndExplicitEndTagGiveTheSameTree) {
    for (const wchar_t* text : {L"<a/>", L"<a></a>", L"  <a />  ", L"<a\t/>"}) {
        XXmlDocument doc;
        ASSERT_EQ(doc.ParseText(text), 1) << text;
        EXPECT_EQ(doc.name, L"a");
        EXPECT_TRUE(doc.children.empty());
        EXPECT_TRUE(doc.attributes.empty());
    }
}

TEST(XmlReader, NodePositions) {
    XXmlDocument doc;
    ASSERT_EQ(doc.ParseText(L"<a>\n  <b/>\n  text\n\n\t<c/></a>"), 1);
    const XXmlElement& root = doc;
    EXPECT_EQ(root.line, 1);
    EXPECT_EQ(root.column, 1);
    ASSERT_EQ(doc.children.size(), 3u);
    EXPECT_EQ(Child(doc, 0).line, 2);     // at its '<'
    EXPECT_EQ(Child(doc, 0).column, 3);
    // The value keeps the blank line and tab that follow "text", up to the next '<'.
    EXPECT_EQ(Child(doc, 1).name, L"text\n\n\t");
    EXPECT_EQ(Child(doc, 1).line, 5);     // at the end of the text, after the tab
    EXPECT_EQ(Child(doc, 1).column, 4);
    EXPECT_EQ(Child(doc, 2).line, 5);     // a tab counts four columns
    EXPECT_EQ(Child(doc, 2).column, 5);
}

TEST(XmlReader, ErrorsAtLineAndColumn) {
    struct Case {
        const wchar_t* text;
        uint32_t code;
        int line;
        int column;
    } cases[] = {
        {L"", XML_ERR_UNEXPECTED_END, 0, 0},
        {L"<a>", XML_ERR_UNEXPECTED_END, 1, 3},
        {L"<a", XML_ERR_UNEXPECTED_END, 1, 2},
        {L"<a ", XML_ERR_TAG_NOT_CLOSED, 1, 3},
        {L"<a b=\"1\" b=\"2\"/>", XML_ERR_DUPLICATE_ATTRIBUTE, 1, 14},
        {L"<a b=\"1\"c=\"2\"/>", XML_ERR_SPACE_EXPECTED, 1, 8},
        {L"<a></b>", XML_ERR_END_TAG_MISMATCH, 1, 7},
        {L"<A></a>", XML_ERR_END_TAG_MISMATCH, 1, 7},
        {L"text<a/>", XML_ERR_NO_ROOT_ELEMENT, 1, 4},
        {L"<![CDATA[x]]><a/>", XML_ERR_NO_ROOT_ELEMENT, 1, 13},
        {L"</a>", XML_ERR_NO_ROOT_ELEMENT, 1, 4},
        {L"<a/>text", XML_ERR_CONTENT_AFTER_ROOT, 1, 8},
        {L"<a/><b/>", XML_ERR_CONTENT_AFTER_ROOT, 1, 5},
        {L"<a =", XML_ERR_WRONG_TOKEN_IN_TAG, 1, 4},
        {L"<a <b>", XML_ERR_WRONG_TOKEN_IN_TAG, 1, 4},
        {L"<a b>", XML_ERR_EQUALS_EXPECTED, 1, 5},
        {L"<a b=c>", XML_ERR_VALUE_EXPECTED, 1, 6},
        {L"<a b=\"c", XML_ERR_VALUE_NOT_CLOSED, 1, 7},
        {L"<a b=\"c<\"/>", XML_ERR_VALUE_NOT_CLOSED, 1, 7},
        {L"</>", XML_ERR_END_TAG_NAME_EXPECTED, 1, 3},
        {L"<a/b>", XML_ERR_TAG_CLOSE_MISSING, 1, 4},
        {L"<a></a b>", XML_ERR_TAG_CLOSE_MISSING, 1, 8},
        {L"<a><!-- x", XML_ERR_COMMENT_NOT_CLOSED, 1, 9},
        {L"<a><![CDATA[x", XML_ERR_CDATA_NOT_CLOSED, 1, 13},
        {L"<a><!DOCTYPE>", XML_ERR_BAD_DECLARATION, 1, 5},
        {L"<?pi data", XML_ERR_INSTRUCTION_NOT_CLOSED, 1, 9},
        {L"<?pi", XML_ERR_INSTRUCTION_NOT_CLOSED, 1, 4},
        {L"<a>\n\t<b c='1' c='2'/>\n</a>", XML_ERR_DUPLICATE_ATTRIBUTE, 2, 18},
        {L"<a>\r\n<b>\r\n</a>", XML_ERR_END_TAG_MISMATCH, 3, 4},
    };
    for (const Case& c : cases) {
        XXmlDocument doc;
        EXPECT_EQ(doc.ParseText(c.text), 0) << c.text;
        EXPECT_EQ(doc.error.errorCode, c.code) << c.text;
        EXPECT_EQ(doc.error.errorDetail, 0u) << c.text;
        EXPECT_EQ(doc.line, c.line) << c.text;
        EXPECT_EQ(doc.column, c.column) << c.text;
    }
}

TEST(XmlReader, AcceptedOddities) {
    struct Case {
        const wchar_t* text;
        const wchar_t* rootName;
        size_t children;
    } cases[] = {
        {L"<a>></a>", L"a", 0},                         // a stray '>' in content is ignored
        {L"<a>&unknown; &amp</a>", L"a", 1},            // other '&' stays as written
        {L"<a/ >", L"a", 0},
        {L"<a b='x'/>\r\n\r\n", L"a", 0},
        {L"<a><b/><!-- c --></a><!-- after -->  ", L"a", 1},
        {L"<a><?xml inner?></a>", L"a", 0},             // a declaration is skipped anywhere
        {L"<a>\r</a>\r", L"a", 0},
    };
    for (const Case& c : cases) {
        XXmlDocument doc;
        // Each of these parses rather than being rejected; the hex error code is printed to show
        // which check refused if one does.
        ASSERT_EQ(doc.ParseText(c.text), 1) << c.text << " " << std::hex << doc.error.errorCode;
        EXPECT_EQ(doc.name, c.rootName) << c.text;
        EXPECT_EQ(doc.children.size(), c.children) << c.text;
    }
    XXmlDocument doc;
    ASSERT_EQ(doc.ParseText(L"<a>&unknown; &amp</a>"), 1);
    // Unknown entities and a bare "&amp" without its semicolon are left untouched in the text.
    EXPECT_EQ(Child(doc, 0).name, L"&unknown; &amp");
}

TEST(XmlReader, FailureKeepsWhatWasComplete) {
    XXmlDocument doc;
    // The end tag "</a>" arrives while c is still open, so the mismatch is raised there.
    EXPECT_EQ(doc.ParseText(L"<a x='1'><b/><c><d/></a>"), 0);
    EXPECT_EQ(doc.error.errorCode, uint32_t(XML_ERR_END_TAG_MISMATCH));
    EXPECT_EQ(doc.name, L"a");
    EXPECT_EQ(Attr(doc, L"x"), L"1");
    ASSERT_EQ(doc.children.size(), 1u);   // b; c was being built and is freed
    EXPECT_EQ(Child(doc, 0).name, L"b");
}

TEST(XmlReader, ParsingAgainStartsFromAnEmptyTree) {
    XXmlDocument doc;
    ASSERT_EQ(doc.ParseText(L"<a x='1'><b/></a>"), 1);
    // Each ParseText discards the previous tree, attributes and error first.
    ASSERT_EQ(doc.ParseText(L"<c/>"), 1);
    EXPECT_EQ(doc.name, L"c");
    EXPECT_TRUE(doc.children.empty());
    EXPECT_TRUE(doc.attributes.empty());
    EXPECT_EQ(doc.ParseText(L"<d"), 0);
    ASSERT_EQ(doc.ParseText(L"<e/>"), 1);
    EXPECT_EQ(doc.error.errorCode, 0u);
}

TEST(XmlReader, FindAndAddAttribute) {
    XXmlElement e;
    EXPECT_EQ(e.FindAttribute(L"a"), nullptr);
    // AddAttribute returns 0 on success and the duplicate code otherwise, in which case the list
    // is left unchanged, as the count of 2 shows.
    EXPECT_EQ(e.AddAttribute(L"name", L"1"), 0u);
    EXPECT_EQ(e.AddAttribute(L"Name", L"2"), 0u);   // names are case-sensitive
    EXPECT_EQ(e.AddAttribute(L"name", L"3"), uint32_t(XML_ERR_DUPLICATE_ATTRIBUTE));
    ASSERT_EQ(e.attributes.size(), 2u);
    ASSERT_NE(e.FindAttribute(L"Name"), nullptr);
    EXPECT_EQ(e.FindAttribute(L"Name")->value, L"2");
    EXPECT_EQ(e.FindAttribute(L"name")->value, L"1");
    EXPECT_EQ(e.FindAttribute(L"nam"), nullptr);     // whole name only
    EXPECT_EQ(e.FindAttribute(L"names"), nullptr);
    e.RemoveAllAttributes();
    EXPECT_TRUE(e.attributes.empty());

    e.kind = XML_NODE_ELEMENT;
    e.name = L"x";
    e.children.push_back(std::make_unique<XXmlElement>());
    // Clear resets kind, name and children together.
    e.Clear();
    EXPECT_EQ(e.kind, XML_NODE_EMPTY);
    EXPECT_TRUE(e.name.IsEmpty());
    EXPECT_TRUE(e.children.empty());
}

TEST(XmlReader, ParseChoosesTheEncoding) {
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring attribute;   // value of attribute v of the root
    } cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF<a v='\xC3\xA9'/>", L"\u00E9"},
        {"declaration utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a v='\xC3\xA9'/>", L"\u00E9"},
        {"declaration 'UTF-8'", "<?xml encoding='UTF-8'?><a v='\xC3\xA9'/>", L"\u00E9"},
        {"declaration utf8", "<?xml encoding=\"utf8\" ?><a v='\xC3\xA9'/>", L"\u00E9"},
        {"declaration UTF8 in another attribute", "<?xml x='UTF8'?><a v='\xC3\xA9'/>", L"\u00E9"},
        // ANSI (the system code page, Windows-1252 here) in every other case.
        {"no declaration", "<a v='\xC3\xA9'/>", L"\u00C3\u00A9"},
        {"ISO-8859-1", "<?xml encoding=\"ISO-8859-1\"?><a v='\xE9'/>", L"\u00E9"},
        {"other case", "<?xml encoding=\"Utf-8\"?><a v='\xC3\xA9'/>", L"\u00C3\u00A9"},
        {"unquoted", "<?xml encoding=utf-8?><a v='\xC3\xA9'/>", L"\u00C3\u00A9"},
        {"UTF-16 mark", "\xFF\xFE" + Utf16Bytes(L"<a v='\u20AC'/>"), L"\u20AC"},
    };
    // A UTF-8 mark, or any quoted utf-8, UTF-8, utf8 or UTF8 inside the leading declaration,
    // selects UTF-8; mixed case such as "Utf-8" and unquoted values do not. Otherwise the bytes C3
    // A9 decode as two ANSI characters, U+00C3 and U+00A9, instead of one U+00E9.
    for (const Case& c : cases) {
        XXmlDocument doc;
        ASSERT_EQ(ParseBytes(doc, c.bytes), 1) << c.what;
        EXPECT_EQ(Attr(doc, L"v"), c.attribute) << c.what;
    }
    // The declaration is searched only up to its first '>'.
    XXmlDocument doc;
    // The w attribute lies after the declaration's '>', so it does not switch the encoding.
    ASSERT_EQ(ParseBytes(doc, "<?xml?><a v='\xC3\xA9' w=\"utf-8\"/>"), 1);
    EXPECT_EQ(Attr(doc, L"v"), L"\u00C3\u00A9");
}

TEST(XmlReader, OddLengthUtf16DocumentEndsAtItsLastWholeUnit) {
    // The dangling byte would make an 'x' after the root if it were read with a terminator byte.
    std::string bytes = "\xFF\xFE" + Utf16Bytes(L"<a>t</a>") + "x";
    XXmlDocument doc;
    // The lone trailing byte is dropped as an unfinished unit, so the parse succeeds with text
    // child t.
    ASSERT_EQ(ParseBytes(doc, bytes), 1) << std::hex << doc.error.errorCode;
    EXPECT_EQ(Child(doc, 0).name, L"t");

    // A block without any terminator bytes is read only up to its size.
    XXmlDocument bare;
    ASSERT_EQ(ParseBytes(bare, "<a v='1'/>"), 1);
    // Capacity equal to size shows Assign added no terminator bytes, so Parse must stop by size.
    EXPECT_EQ(bare.raw.capacity, bare.raw.size);
}

TEST(XmlReader, ParseReadsUpToTheFirstNulByte) {
    XXmlDocument doc;
    // Reading stops at the NUL, so "<b/>" never becomes content after the root.
    ASSERT_EQ(ParseBytes(doc, std::string("<a/>\0<b/>", 9)), 1);
    EXPECT_EQ(doc.name, L"a");
    XXmlDocument empty;
    EXPECT_EQ(ParseBytes(empty, std::string()), 0);
    EXPECT_EQ(empty.error.errorCode, uint32_t(XML_ERR_UNEXPECTED_END));
}

TEST(XmlReader, CodePageToWide) {
    wchar_t* w = CodePageToWide("a\xC3\xA9", CP_UTF8);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w, L"a\u00E9");
    free(w);
    w = CodePageToWide("", CP_ACP);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w, L"");
    free(w);
    // Both failures return nullptr, while empty input above still gives an empty, non-null string.
    EXPECT_EQ(CodePageToWide("abc", 12345), nullptr);   // no such code page
    EXPECT_EQ(CodePageToWide(nullptr, CP_UTF8), nullptr);
}

TEST(XmlReader, NestingDeeperThanTheLimitFails) {
    // 100,000 nested elements: the error comes at the first element beyond the limit, right
    // after its start tag (each "<a>" takes three columns).
    XXmlDocument doc;
    EXPECT_EQ(doc.ParseText(NestedDocument(100000).c_str()), 0);
    EXPECT_EQ(doc.error.errorCode, uint32_t(XML_ERR_TOO_DEEP));
    EXPECT_EQ(doc.line, 1);
    // With a limit of 2, for instance, the refused third "<a>" would end at column 9, that is 3
    // times 3.
    EXPECT_EQ(doc.column, 3 * (XML_MAX_DEPTH + 1));

    XXmlDocument empties;
    std::wstring text;
    for (int i = 0; i < XML_MAX_DEPTH; ++i) text += L"<a>";
    text += L"<b/>";
    // An empty element one level below the deepest allowed counts as a level too, so it alone goes
    // over the limit.
    EXPECT_EQ(empties.ParseText(text.c_str()), 0);
    EXPECT_EQ(empties.error.errorCode, uint32_t(XML_ERR_TOO_DEEP));
}

TEST(XmlReader, DeepestAcceptedDocumentFitsInASmallStack) {
    // The limit leaves room: the deepest accepted document parses (and its tree is freed) on a
    // thread with a quarter of the main thread's stack.
    struct Args {
        std::wstring text;
        // Starts at -1 so a thread that never set it cannot pass for a parse result of 0 or 1.
        int result;
    } args{NestedDocument(XML_MAX_DEPTH), -1};
    // The size is passed as a reservation, so 512 KB is the whole stack the parse and the tree's
    // destruction may use.
    HANDLE thread = CreateThread(
        nullptr, 512 * 1024,
        [](void* p) -> DWORD {
            auto* a = static_cast<Args*>(p);
            XXmlDocument doc;
            a->result = doc.ParseText(a->text.c_str());
            return 0;
        },
        &args, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(args.result, 1);
}
