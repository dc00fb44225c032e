// Layout benchmark: a pass over N controls nested N deep, each fitting its height to its child
// (the innermost 10 pixels high), beside a pass over N controls side by side under the root,
// for N = 10, 20, 40, 80 and 160. Printed per N: milliseconds per pass of each tree and the
// ratio nested / flat. Each nested node is measured once per fitting ancestor, so the ratio
// grows about linearly with N (N / 2 extra visits per node), never by a factor per level.
//
// The passes alternate between two window widths so that every rectangle changes. Usage:
// layout_bench [milliseconds per measurement, default 300]; runs under Wine without a display
// (tools/wine-run.sh BUILD/bench/skin/layout_bench.exe).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/skin/bench_util.h"
#include "skin/align.h"

namespace {

XAlignSpec TopSpec(float height, bool fitChildren) {
    XAlignSpec spec;
    spec.mode = XALIGN_TOP;
    spec.width = 0.0f;
    spec.height = height;
    spec.left = 0.0f;
    spec.top = 0.0f;
    spec.fitChildHeight = fitChildren ? 1 : 0;
    return spec;
}

XAlignNode* AddChild(XAlignNode* parent, const XAlignSpec& spec) {
    auto* node = new XAlignNode(parent, spec);
    parent->children.push_back(node);
    return node;
}

void MakeRoot(XAlignTree& tree) {
    XAlignSpec root;
    root.mode = XALIGN_CLIENT;
    tree.root = new XAlignNode(nullptr, root);
}

// N controls, each the only child of the one before, all fitting their height.
void BuildNested(XAlignTree& tree, int n) {
    MakeRoot(tree);
    XAlignNode* parent = tree.root;
    for (int i = 0; i < n; ++i) parent = AddChild(parent, TopSpec(i + 1 == n ? 10.0f : 0.0f, i + 1 < n));
}

// N controls of 10 pixels side by side under the root.
void BuildFlat(XAlignTree& tree, int n) {
    MakeRoot(tree);
    for (int i = 0; i < n; ++i) AddChild(tree.root, TopSpec(10.0f, false));
}

// Microseconds per pass, the median of five runs of passes that together last about budgetMs.
double MicrosecondsPerPass(XAlignTree& tree, double budgetMs) {
    int passes = 1;
    for (;;) {
        const double start = NowMicroseconds();
        for (int i = 0; i < passes; ++i) tree.LayoutRect(RECT{0, 0, 400 + (i & 1), 3000});
        if (NowMicroseconds() - start > budgetMs * 200.0 || passes > (1 << 26)) break;
        passes *= 2;
    }
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const double start = NowMicroseconds();
        for (int i = 0; i < passes; ++i) tree.LayoutRect(RECT{0, 0, 400 + (i & 1), 3000});
        runs.push_back((NowMicroseconds() - start) / passes);
    }
    return Median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    const double budgetMs = argc > 1 ? atof(argv[1]) : 300.0;
    printf("layout pass: N controls nested N deep, each fitting its height, over N side by side\n");
    printf("%6s %14s %14s %10s %16s\n", "N", "nested ms", "flat ms", "ratio", "ratio / N");
    for (int n : {10, 20, 40, 80, 160}) {
        XAlignTree nested;
        XAlignTree flat;
        BuildNested(nested, n);
        BuildFlat(flat, n);
        const double nestedUs = MicrosecondsPerPass(nested, budgetMs);
        const double flatUs = MicrosecondsPerPass(flat, budgetMs);
        const double ratio = nestedUs / flatUs;
        printf("%6d %14.5f %14.5f %10.2f %16.3f\n", n, nestedUs / 1000.0, flatUs / 1000.0, ratio, ratio / n);
    }
    return 0;
}
