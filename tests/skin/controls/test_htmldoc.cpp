#include <gtest/gtest.h>

#include <string>

#include "skin/controls/htmldoc.h"

namespace {

// A node tree as text: a text node in single quotes, an element as its name, its attributes in
// braces and its children in parentheses; nodes separated by commas.
std::wstring Dump(const std::vector<XHtmlNode*>& nodes);

std::wstring Dump(const XHtmlNode* node) {
    if (!node->element) return L"'" + node->name.ToStd() + L"'";
    std::wstring out = node->name.ToStd();
    if (!node->attributes.empty()) {
        out += L"{";
        for (size_t i = 0; i < node->attributes.size(); ++i) {
            if (i) out += L",";
            out += node->attributes[i].first.ToStd() + L"=" + node->attributes[i].second.ToStd();
        }
        out += L"}";
    }
    if (!node->children.empty()) out += L"(" + Dump(node->children) + L")";
    return out;
}

std::wstring Dump(const std::vector<XHtmlNode*>& nodes) {
    std::wstring out;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i) out += L",";
        out += Dump(nodes[i]);
    }
    return out;
}

struct ParseCase {
    const wchar_t* text;
    const wchar_t* tree;
    uint32_t error;
    int preserve = 0;
};

}  // namespace

TEST(XHtmlDoc, ParsesHandMadeCases) {
    const ParseCase cases[] = {
        // Plain and nested elements; names keep their case, end tags match ignoring it.
        {L"plain", L"'plain'", 0},
        {L"<b>x</B>", L"b('x')", 0},
        {L"a<B>b<i>c</i>d</b>e", L"'a',B('b',i('c'),'d'),'e'", 0},
        {L"<font size=3 color='red' face=\"Liberation Sans\">x</font>",
         L"font{size=3,color=red,face=Liberation Sans}('x')", 0},
        // An unclosed element keeps what follows; an end tag of another name still closes.
        {L"<b>x", L"b('x')", XHTML_ERR_END_OF_TEXT},
        {L"<b>x</i>y", L"b('x'),'y'", XHTML_ERR_END_TAG_MISMATCH},
        // A "<" that starts no tag is text.
        {L"one < two", L"'one ','<',' two'", XHTML_ERR_END_OF_TEXT},
        {L"a<", L"'a','<'", XHTML_ERR_END_OF_TEXT},
        // br needs no end tag; a br end tag is a stray end-tag element.
        {L"<br>a<BR/>b<bR />c", L"br,'a',BR,'b',bR,'c'", 0},
        {L"<br></br>", L"br,br", 0},
        {L"<b/>x", L"b,'x'", 0},
        // Comments, declarations and processing instructions are skipped.
        {L"<!-- a -- b --><b>x</b>", L"b('x')", 0},
        {L"<!DOCTYPE html><b>x</b>", L"b('x')", 0},
        {L"<?xml version=\"1.0\"?><b>x</b>", L"b('x')", 0},
        {L"<!foo>x</!foo>", L"!foo('x')", 0},
        {L"<!-- never closed", L"", XHTML_ERR_UNCLOSED_COMMENT},
        {L"<!DOCTYPE never closed", L"", XHTML_ERR_UNCLOSED_COMMENT},
        {L"<?pi x>y", L"'<','?pi x>y'", XHTML_ERR_INSTRUCTION_END},
        // White space collapses; between tags it is one space.
        {L"  a   b  ", L"' a b '", 0},
        {L"  a   b  ", L"' a   b  '", 0, 1},
        {L"<b>x</b>\n    <i>y</i>", L"b('x'),' ',i('y')", 0},
        {L"a\rb", L"'a b'", 0},
        {L"a\r\nb", L"'a b'", 0},
        {L"<b a='x\ry'>z</b>", L"b{a=xy}('z')", 0},
        // Entities, one replacement after another.
        {L"&amp;lt; &lt;&gt;&quot;&apos;&nbsp;", L"'< <>\"'\u00A0'", 0},
        {L"&#65; &LT; &unknown;", L"'&#65; &LT; &unknown;'", 0},
        {L"<b a='&lt;&amp;'>x</b>", L"b{a=<&}('x')", 0},
        // Attribute problems.
        {L"<font color>x</font>", L"'<','font color>x',font", XHTML_ERR_EQUALS},
        {L"<b a='x>y</b>", L"b{a=x}('y')", XHTML_ERR_UNCLOSED_VALUE},
        {L"<b a=\"x\"c=\"y\">z</b>", L"b{a=x,c=y}('z')", XHTML_ERR_AFTER_VALUE},
        {L"<b a=1 A=2>z</b>", L"b{a=1,A=2}('z')", XHTML_ERR_DUPLICATE_ATTRIBUTE},
        {L"<b a=>z</b>", L"b('z')", XHTML_ERR_VALUE},
        {L"<b = x=1>z</b>", L"b{x=1}('z')", XHTML_ERR_UNEXPECTED_TOKEN},
        {L"<b \x01>z</b>", L"b('z')", XHTML_ERR_UNEXPECTED_TOKEN},
        // End-tag problems.
        {L"</>x", L"'<','/>x'", XHTML_ERR_END_TAG_NAME},
        {L"</b x>y", L"'<','/b x>y'", XHTML_ERR_TAG_CLOSE},
        {L"<b / x>y", L"'<','b / x>y'", XHTML_ERR_TAG_CLOSE},
        // A ">" outside a tag is dropped; an empty tag is an element without a name.
        {L"a>b", L"'a>b'", 0},
        {L">b", L"'','b'", 0},
        {L"<>x", L"('x')", XHTML_ERR_END_OF_TEXT},
    };
    for (const ParseCase& c : cases) {
        XHtmlDoc doc;
        doc.Reset();
        doc.preserveWhiteSpace = c.preserve;
        const bool parsed = doc.Parse(c.text);
        EXPECT_EQ(parsed, c.tree[0] != 0) << c.text;
        EXPECT_EQ(Dump(doc.nodes), c.tree) << c.text;
        EXPECT_EQ(doc.error, c.error) << c.text;
    }
}

TEST(XHtmlDoc, EmptyTextGivesNoNode) {
    XHtmlDoc doc;
    doc.Reset();
    EXPECT_FALSE(doc.Parse(L""));
    EXPECT_FALSE(doc.Parse(nullptr));
    EXPECT_TRUE(doc.nodes.empty());
}

TEST(XHtmlDoc, AttributeLookupIgnoresCase) {
    XHtmlDoc doc;
    doc.Reset();
    ASSERT_TRUE(doc.Parse(L"<font Color=red COLOR=blue>x</font>"));
    ASSERT_EQ(doc.nodes.size(), 1u);
    XString value = L"unchanged";
    EXPECT_TRUE(doc.nodes[0]->GetAttribute(L"color", value));
    EXPECT_STREQ(value, L"red");
    EXPECT_FALSE(doc.nodes[0]->GetAttribute(L"size", value));
    EXPECT_STREQ(value, L"red");
    EXPECT_EQ(doc.nodes[0]->FindAttribute(L"face"), nullptr);
}

TEST(XHtmlDoc, ResetRestoresTheStartState) {
    XHtmlDoc doc;
    doc.Reset();
    doc.preserveWhiteSpace = 1;
    ASSERT_TRUE(doc.Parse(L"<b>x"));
    EXPECT_NE(doc.error, 0u);
    doc.Reset();
    EXPECT_TRUE(doc.nodes.empty());
    EXPECT_EQ(doc.error, 0u);
    EXPECT_EQ(doc.preserveWhiteSpace, 0);
    EXPECT_EQ(doc.line, 0);
    EXPECT_EQ(doc.newLinePending, 1);
    EXPECT_EQ(doc.endOfText, 0);
    ASSERT_TRUE(doc.Parse(L"a  b"));
    EXPECT_STREQ(doc.nodes[0]->name, L"a b");
}

TEST(XHtmlDoc, CountsLinesAndColumns) {
    XHtmlDoc doc;
    doc.Reset();
    ASSERT_TRUE(doc.Parse(L"ab\n\tcd"));
    EXPECT_EQ(doc.line, 2);
    EXPECT_EQ(doc.column, 4 + 2);   // a tab counts four columns
    doc.Reset();
    ASSERT_TRUE(doc.Parse(L"a\r\r\nb"));
    EXPECT_EQ(doc.line, 2);         // carriage returns do not count lines
}

// A crafted text of deep nesting ends in a recorded error, not in a stack overflow, and keeps
// the elements up to the limit.
TEST(XHtmlDoc, DeepNestingEndsWithAnError) {
    for (const wchar_t* open : {L"<b>", L"<i><u>", L"<font color=red>"}) {
        std::wstring text;
        for (int i = 0; i < 200000; ++i) text += open;
        text += L"deep";
        XHtmlDoc doc;
        doc.Reset();
        EXPECT_TRUE(doc.Parse(text.c_str()));
        EXPECT_EQ(doc.error, XHTML_ERR_TOO_DEEP);
        ASSERT_EQ(doc.nodes.size(), 1u);
        int depth = 0;
        for (const XHtmlNode* node = doc.nodes[0]; node; ++depth)
            node = node->children.empty() ? nullptr : node->children[0];
        EXPECT_EQ(depth, XHTML_MAX_DEPTH);
    }
}

TEST(XHtmlDoc, NestingUpToTheLimitIsKept) {
    std::wstring text;
    for (int i = 0; i < XHTML_MAX_DEPTH; ++i) text += L"<b>";
    text += L"x";
    for (int i = 0; i < XHTML_MAX_DEPTH; ++i) text += L"</b>";
    XHtmlDoc doc;
    doc.Reset();
    ASSERT_TRUE(doc.Parse(text.c_str()));
    EXPECT_EQ(doc.error, 0u);
    int depth = 0;
    const XHtmlNode* node = doc.nodes[0];
    while (node->element) {
        ++depth;
        ASSERT_EQ(node->children.size(), 1u);
        node = node->children[0];
    }
    EXPECT_EQ(depth, XHTML_MAX_DEPTH);
    EXPECT_STREQ(node->name, L"x");
}
