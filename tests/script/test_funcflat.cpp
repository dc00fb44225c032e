// Int functions: which script functions are judged flat, that their flat runs give what the
// tree gives (values, errors, the stack limit on a small stack), and how a judgement follows the
// function table. The recorded transcripts (fixtures/int_functions*.xs) compare them with the
// tree's output byte for byte.
#include "script_test_host.h"
#include "script/xscript_funcflat.h"

#include <windows.h>
#include <string>

namespace {

class FuncFlat : public ScriptTest {
protected:
    XCodeFuncDef* Func(const wchar_t* mangled) {
        return engine.program.FindFunc(mangled, wcslen(mangled));
    }
};

TEST_F(FuncFlat, JudgesWhichFunctionsAreIntFunctions) {
    struct Case {
        const wchar_t* text;
        const wchar_t* mangled;
        bool flat;
    };
    const Case cases[] = {
        {L"int f(int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }", L"f@i", true},
        {L"int f() { return 1; }", L"f@v", true},
        {L"int f(void) { return 1; }", L"f@v", true},
        {L"int f(int a, int b) { int c = a * b; c++; --c; return c / 2 - a; }", L"f@ii", true},
        {L"int f(int n) { int i; for (i = 0; i < n; i++) { if (i == 5) break; } return i; }", L"f@i", true},
        {L"int f(int n) { if (n) { return 1; } else return 2; }", L"f@i", true},
        {L"int f(int n) { { int x = 1; n = n + x; } return n; }", L"f@i", true},
        {L"int f(int n) { n; 7; g(n); return 0; } int g(int n) { return n; }", L"f@i", true},
        {L"int f(int n) { int a = !n; int b = ~n; int c = -n; n = +n; return a + b + c + n; }", L"f@i", true},
        // Free names: a global, a caller's variable, a constant, a local outside its block.
        {L"int g = 1; int f(int n) { return n + g; }", L"f@i", false},
        {L"int f(int n) { return n + M_PI; }", L"f@i", false},
        {L"int f(int n) { { int x = 1; } return x; }", L"f@i", false},
        {L"int f(int n) { n = n + y; int y = 2; return n; }", L"f@i", false},
        // Names declared twice, or over a parameter.
        {L"int f(int a, int a) { return a; }", L"f@ii", false},
        {L"int f(int n) { int n = 1; return n; }", L"f@i", false},
        {L"int f(int n) { { int x; } { int x; } return n; }", L"f@i", false},
        // Other kinds of values, parameters and returns.
        {L"double f(int n) { return n; }", L"f@i", false},
        {L"int f(double d) { return 1; }", L"f@d", false},
        {L"int f(int a[2]) { return 1; }", L"f@i", false},
        {L"int f(int n) { double d; return n; }", L"f@i", false},
        {L"int f(int n) { int a[2]; return n; }", L"f@i", false},
        {L"int f(int n) { return 'x'; }", L"f@i", false},
        {L"int f(int n) { return n * 1.5; }", L"f@i", false},
        // Calls of anything but int functions.
        {L"int f(int n) { return abs(n); }", L"f@i", false},
        {L"int f(int n) { print(n); return n; }", L"f@i", false},
        {L"int f(int n) { return hostadd(n, 1); }", L"f@i", false},
        {L"int f(int n) { return missing(n); }", L"f@i", false},
        // Operators outside the int table, assignments inside expressions.
        {L"int f(int n) { return n % 2; }", L"f@i", false},
        {L"int f(int n) { return n << 1; }", L"f@i", false},
        {L"int f(int n) { return n++; }", L"f@i", false},
        {L"int f(int n) { int x; return x = n; }", L"f@i", false},
        // Paths that end without a return, a return without a value, a break outside a loop.
        {L"int f(int n) { if (n) return 1; }", L"f@i", false},
        {L"int f(int n) { n = 1; }", L"f@i", false},
        {L"int f(int n) { for (;;) return 1; }", L"f@i", false},
        {L"int f(int n) { return; }", L"f@i", false},
        {L"int f(int n) { if (n) break; return 1; }", L"f@i", false},
    };
    for (const Case& c : cases) {
        XScript fresh;
        ASSERT_EQ(fresh.Run(c.text), 1) << ::testing::PrintToString(std::wstring(c.text));
        XCodeFuncDef* f = fresh.program.FindFunc(c.mangled, wcslen(c.mangled));
        ASSERT_NE(f, nullptr) << ::testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(XScriptPrepareFlat(fresh.program, f), c.flat) << ::testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(f->flatCode != nullptr, c.flat);
    }
}

TEST_F(FuncFlat, AJudgementHoldsForOneGenerationOfTheFunctionTable) {
    ASSERT_EQ(Run(L"int sq(int n) { return n * n; } int use(int n) { return sq(n) + 1; } print(use(3));"), 1);
    XCodeFuncDef* use = Func(L"use@i");
    EXPECT_EQ(use->flat, 1);
    EXPECT_EQ(use->flatGeneration, engine.program.funcsGeneration);
    // A new definition of sq: use is judged again and calls the new one.
    ASSERT_EQ(Run(L"int sq(int n) { print(n); return n; } print(use(3));"), 1);
    EXPECT_EQ(Prints(), L"10|3|4");
    EXPECT_EQ(use->flat, -1);   // its callee prints
    ASSERT_EQ(Run(L"int sq(int n) { return n + n; } print(use(3));"), 1);
    EXPECT_EQ(use->flat, 1);
    EXPECT_EQ(Prints(), L"10|3|4|7");
}

TEST_F(FuncFlat, AFunctionWhoseOwnCodeStopsItsFlatRunIsLeftToTheTree) {
    ASSERT_EQ(Run(L"int dz(int n) { if (n == 0) return 1 / n; return dz(n - 1) + 1; }"
                  L"int top(int n) { return dz(n); } print(dz(5) + 1);"), 0);
    EXPECT_EQ(Errors(), L"Script Error: / (code:XSERR_NOT_IMPLEMNTED(0xbadd0200), line:1, col:38, hint:'')");
    EXPECT_EQ(Func(L"dz@i")->flat, -1);
    // A caller meets it in its own flat run, and is left to the tree too.
    EXPECT_EQ(Run(L"print(top(3));"), 0);
    EXPECT_EQ(Func(L"top@i")->flat, -1);
    // The depth limit is no fault of the function's: it stays flat.
    ASSERT_EQ(Run(L"int down(int n) { if (n == 0) return 0; return down(n - 1) + 1; } print(down(10));"), 1);
    EXPECT_EQ(Run(L"print(down(5000));"), 0);
    EXPECT_EQ(engine.errorHint, L"Err@CallFunction:down, depth:3000");
    EXPECT_EQ(Func(L"down@i")->flat, 1);
    EXPECT_EQ(Eval(L"down(2998);"), L"2998");
}

// The transcript of the runs on a thread with the given stack: prints, errors and each run's
// result.
struct StackRun {
    const wchar_t* const* texts;
    int count;
    bool flat;
    std::wstring transcript;
};

DWORD WINAPI RunTexts(void* param) {
    auto* run = static_cast<StackRun*>(param);
    RecordingHost host;
    XScript engine;
    engine.host = &host;
    engine.flatFunctions = run->flat ? 1 : 0;
    for (int i = 0; i < run->count; ++i) {
        host.prints.clear();
        host.errors.clear();
        const int result = engine.Run(run->texts[i]);
        run->transcript += std::to_wstring(result) + L": " + Joined(host.prints) + L" / " + Joined(host.errors) + L"\n";
    }
    return 0;
}

std::wstring TranscriptOnStack(const wchar_t* const* texts, int count, bool flat, SIZE_T stack) {
    StackRun run{texts, count, flat, L""};
    HANDLE thread = CreateThread(nullptr, stack, RunTexts, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    EXPECT_NE(thread, nullptr);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return run.transcript;
}

TEST_F(FuncFlat, OnASmallStackTheFlatRunGivesWhatTheTreeGives) {
    // The tree runs out of stack long before the call-depth bound here; the flat run must give
    // up no later than the tree would, for every nesting of the recursive call.
    const wchar_t* texts[] = {
        L"int down(int n) { if (n == 0) return 0; return 1 + down(n - 1); }"
        L"int nest(int n) { int i; for (i = 0; i < 1; i++) { { if (n > 0) { { return nest(n - 1) + 1; } } } } return 0; }"
        L"int arg(int n) { if (n == 0) return 0; return 1 + arg(arg(0) + n - 1); }",
        L"print(down(50)); print(nest(50)); print(arg(50));",
        L"print(down(200));", L"print(down(400));", L"print(down(800));", L"print(down(1600));",
        L"print(nest(100));", L"print(nest(200));", L"print(nest(400));", L"print(nest(800));",
        L"print(arg(100));", L"print(arg(300));", L"print(arg(600));", L"print(arg(1200));",
    };
    const int count = int(sizeof(texts) / sizeof(texts[0]));
    const std::wstring tree = TranscriptOnStack(texts, count, false, 1024 * 1024);
    EXPECT_NE(tree.find(L"Err@Stack:depth:"), std::wstring::npos) << ::testing::PrintToString(tree);
    EXPECT_EQ(TranscriptOnStack(texts, count, true, 1024 * 1024), tree);
}


// Random programs of int functions (most of them in the class, a few just outside it) whose
// transcripts must be the same whether int functions run flat or through the tree: values,
// divisions by zero at any depth, and in report-only mode the errors a run goes on after.
class ProgramMaker {
public:
    explicit ProgramMaker(uint32_t seed) : m_state(seed * 2654435761u + 1u) {}

    // Functions f0 .. f(count-1) of two parameters; fi calls only fj with j > i.
    std::wstring Functions(int count) {
        std::wstring text = L"int g = 3;\n";
        for (m_func = count - 1; m_func >= 0; --m_func) {
            m_funcs = count;
            m_names.assign({L"p0", L"p1"});
            m_counters.clear();
            m_locals = 0;
            text += L"int f" + std::to_wstring(m_func) + L"(int p0, int p1) {\n";
            text += Statements(2, 3);
            text += L"return " + Exp(2) + L";\n}\n";
        }
        return text;
    }
    uint32_t Next(uint32_t n) {
        m_state = m_state * 1103515245u + 12345u;
        return (m_state >> 16) % n;
    }

private:
    std::wstring Var() { return m_names[Next(uint32_t(m_names.size()))]; }
    // A variable that is not a loop counter, which only its loop changes.
    std::wstring Target() {
        for (;;) {
            std::wstring v = Var();
            bool counter = false;
            for (const std::wstring& c : m_counters) counter = counter || c == v;
            if (!counter) return v;
        }
    }
    std::wstring Exp(int depth) {
        static const wchar_t* const ops[] = {L" + ", L" - ", L" * ", L" / ", L" == ", L" != ", L" < ",
                                             L" > ", L" <= ", L" >= ", L" && ", L" || ", L" | "};
        const uint32_t k = depth > 0 ? Next(10) : Next(3);
        // The language has no unary operator after a binary one: constants are not negative.
        if (k == 0) return std::to_wstring(Next(7));
        if (k <= 2) return Var();
        if (k <= 7) return Exp(depth - 1) + ops[Next(2) ? Next(4) : Next(13)] + Exp(depth - 1);
        if (k == 8 && m_func + 1 < m_funcs) {
            const int callee = m_func + 1 + int(Next(uint32_t(m_funcs - m_func - 1)));
            return L"f" + std::to_wstring(callee) + L"(" + Exp(depth - 1) + L", " + Exp(depth - 1) + L")";
        }
        if (Next(8) == 0) return L"g";   // a free name: outside the class
        return Var();
    }
    std::wstring Statements(int depth, int count) {
        std::wstring text;
        for (int i = 0; i < count; ++i) text += Statement(depth);
        return text;
    }
    std::wstring Statement(int depth) {
        switch (depth > 0 ? Next(9) : Next(4)) {
        case 0: {
            std::wstring name = L"v" + std::to_wstring(m_locals++);
            std::wstring text = L"int " + name + (Next(2) ? L" = " + Exp(2) : Next(2) ? L" = -" + Var() : std::wstring()) + L";\n";
            m_names.push_back(name);
            return text;
        }
        case 1: return Target() + L" = " + Exp(2) + L";\n";
        case 2: return Next(2) ? Target() + L"++;\n" : L"--" + Target() + L";\n";
        case 3: return Next(12) == 0 ? L"print(" + Var() + L");\n" : Target() + L" = " + Exp(1) + L";\n";
        case 4: {
            std::wstring text = L"if (" + Exp(2) + L") {\n" + Block(depth - 1) + L"}";
            if (Next(2)) text += L" else {\n" + Block(depth - 1) + L"}";
            return text + L"\n";
        }
        case 5: {
            std::wstring counter = L"l" + std::to_wstring(m_locals++);
            std::wstring text = L"int " + counter + L";\n";
            m_names.push_back(counter);
            m_counters.push_back(counter);
            text += L"for (" + counter + L" = 0; " + counter + L" < 3; " + counter + L"++) {\n" + Block(depth - 1);
            if (Next(2)) text += L"if (" + Exp(1) + L") break;\n";
            m_counters.pop_back();
            return text + L"}\n";
        }
        case 6: return L"{\n" + Block(depth - 1) + L"}\n";
        case 7: return L"if (" + Exp(1) + L") return " + Exp(2) + L";\n";
        default: return Target() + L" = " + Exp(2) + L";\n";
        }
    }
    // Statements in a block of their own: its names end with it.
    std::wstring Block(int depth) {
        const size_t names = m_names.size();
        std::wstring text = Statements(depth, 1 + int(Next(3)));
        m_names.resize(names);
        return text;
    }

    uint32_t m_state;
    int m_func = 0;
    int m_funcs = 0;
    int m_locals = 0;
    std::vector<std::wstring> m_names;      // visible here, innermost last
    std::vector<std::wstring> m_counters;   // the loop counters of the loops around
};

std::wstring Transcript(const std::wstring& functions, const std::vector<std::wstring>& calls, bool flat,
                        bool reportOnly) {
    RecordingHost host;
    XScript engine;
    engine.host = &host;
    engine.flatFunctions = flat ? 1 : 0;
    engine.reportOnly = reportOnly ? 1 : 0;
    std::wstring out = std::to_wstring(engine.Run(functions.c_str())) + L"\n";
    for (const std::wstring& call : calls) {
        host.prints.clear();
        host.errors.clear();
        const int result = engine.Run(call.c_str());
        out += std::to_wstring(result) + L": " + Joined(host.prints) + L" / " + Joined(host.errors) + L" / " +
               engine.FormatLastError().GetString() + L"\n";
    }
    return out;
}

TEST(FuncFlatPrograms, RandomIntProgramsGiveTheSameTranscriptsFlatAndThroughTheTree) {
    int flatCalls = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        ProgramMaker maker(seed);
        const std::wstring functions = maker.Functions(4);
        std::vector<std::wstring> calls;
        for (int i = 0; i < 6; ++i) {
            calls.push_back(L"print(f0(0 - " + std::to_wstring(maker.Next(4)) + L", " +
                            std::to_wstring(maker.Next(9)) + L"));");
        }
        for (bool reportOnly : {false, true}) {
            EXPECT_EQ(Transcript(functions, calls, true, reportOnly), Transcript(functions, calls, false, reportOnly))
                << ::testing::PrintToString(functions);
        }
        XScript engine;
        engine.Run(functions.c_str());
        engine.Run(calls[0].c_str());
        const XCodeFuncDef* f0 = engine.program.FindFunc(L"f0@ii", 5);
        if (f0 && f0->flat > 0) ++flatCalls;
    }
    // Most programs are in the class, so the flat runs are really compared.
    EXPECT_GT(flatCalls, 50);
}

}  // namespace
