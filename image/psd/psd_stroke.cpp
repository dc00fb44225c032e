// The band of a vector stroke: the ring between a shape's outer polygon and its inner offset,
// or, with a dash pattern, the union of the dash pieces walked along the outer edges.
#include <algorithm>
#include <array>
#include <cmath>

#include "image/psd/psd_fill.h"
#include "image/psd/psd_vector.h"

namespace {

// An element whose rest falls below this is finished.
constexpr double kDashEpsilon = 1e-8;

using Quad = std::array<PsdPoint, 4>;

// top and bottom are the quad's smallest and largest y. The scan activates the quad at top and
// retires it at bottom.
struct QuadSpan {
    Quad q;
    double top, bottom;
};

// The dash element that holds phase (0 <= phase < period) and what is left of it.
void LocatePhase(const std::vector<double>& lengths, double phase, size_t* element, double* rest)
{
    // The loop stops at the last element, so that element takes any phase beyond the others.
    // lengths must not be empty. With lengths {4, 2} and phase 5, e becomes 1 at 4, and rest = 2 -
    // (5 - 4) = 1.
    size_t e = 0;
    double at = 0;
    while (e + 1 < lengths.size() && at + lengths[e] <= phase) {
        at += lengths[e];
        ++e;
    }
    *element = e;
    *rest = std::max(lengths[e] - (phase - at), 0.0);
}

double Wrap(double v, double period)
{
    // fmod keeps the sign of v, so negatives get one period added. For example, Wrap(-1, 6) = 5.
    // Rounding can make r equal period, and that case maps to 0.
    double r = std::fmod(v, period);
    if (r < 0)
        r += period;
    return r >= period ? 0 : r;
}

// Every quad's sub-row span (leftmost to rightmost crossing), merged where they touch or
// overlap, gathered into band over rect.
bool ScanUnion(std::vector<QuadSpan>& quads, const PsdRect& rect, std::vector<uint8_t>& band)
{
    if (!PsdAllocateCoverage(rect, band, 0))
        return false;
    if (rect.IsEmpty() || quads.empty())
        return true;
    // Quads are sorted by top so they can be activated in order as y grows.
    std::sort(quads.begin(), quads.end(), [](const QuadSpan& a, const QuadSpan& b) { return a.top < b.top; });
    const int64_t width = rect.Width();
    PsdCoverageRow row(rect.left, width);
    std::vector<const QuadSpan*> active;
    std::vector<std::pair<double, double>> spans;
    size_t next = 0;
    for (int64_t r = rect.top; r < rect.bottom; ++r) {
        for (int s = 0; s < kPsdSubRows; ++s) {
            const double y = PsdSubRowY(r, s);
            while (next < quads.size() && quads[next].top <= y)
                active.push_back(&quads[next++]);
            const auto done = [y](const QuadSpan* q) { return q->bottom <= y; };
            active.erase(std::remove_if(active.begin(), active.end(), done), active.end());
            spans.clear();
            for (const QuadSpan* q : active) {
                double lo = HUGE_VAL, hi = -HUGE_VAL;
                int crossings = 0;
                for (size_t i = 0; i < 4; ++i) {
                    const PsdPoint& a = q->q[i];
                    const PsdPoint& b = q->q[(i + 1) % 4];
                    // Each side is half-open in y, so a horizontal side never crosses a sub-row.
                    if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y)) {
                        const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                        lo = std::min(lo, x);
                        hi = std::max(hi, x);
                        ++crossings;
                    }
                }
                // Fewer than two crossings mean the sub-row only touches a vertex and adds no
                // span. The span runs from the leftmost to the rightmost crossing, filling the
                // quad as a convex shape.
                if (crossings >= 2)
                    spans.emplace_back(lo, hi);
            }
            // AddSpan adds counts, so overlapping dashes would be counted twice. Merging touching
            // and overlapping spans first counts each sub-column at most once per sub-row.
            std::sort(spans.begin(), spans.end());
            for (size_t i = 0; i < spans.size();) {
                double end = spans[i].second;
                size_t j = i + 1;
                while (j < spans.size() && spans[j].first <= end)
                    end = std::max(end, spans[j++].second);
                row.AddSpan(spans[i].first, end);
                i = j;
            }
        }
        row.Flush(band.data() + (r - rect.top) * width);
        // Once every quad has been activated and retired, the remaining rows stay at the 0 they
        // were allocated with.
        if (active.empty() && next == quads.size())
            break;
    }
    return true;
}

}  // namespace

bool PsdRenderStroke(const PsdFillSettings& f, const PsdPolygon& outer, const PsdRect& rect,
                     const std::vector<uint8_t>& outerCoverage, std::vector<uint8_t>& band)
{
    const double w = f.strokeWidth;
    // A positive width offsets inwards, giving the inner edge of the band.
    const PsdPolygon inner = PsdOffsetPolygon(outer, w);
    if (inner.empty())
        return false;
    if (f.dashes.empty()) {
        if (!PsdRasterizePolygon(inner, rect, band) || band.size() != outerCoverage.size())
            return false;
        for (size_t i = 0; i < band.size(); ++i)
            band[i] = uint8_t(std::max(0, int(outerCoverage[i]) - int(band[i])));
        return true;
    }

    std::vector<double> lengths;
    double period = 0;
    // Dash lengths are in stroke widths. With pattern {2, 1} and w = 3, lengths are {6, 3} and the
    // period is 9.
    for (double d : f.dashes) {
        lengths.push_back(d * w);
        period += d * w;
    }
    // This also refuses a NaN period.
    if (!(period > 0))
        return false;
    // A nonzero offset is shifted by half a width. Offset 4 with w = 3 and period 9 gives phase
    // 5.5, which falls in element 0 with rest 0.5.
    const double startPhase = Wrap(f.dashOffset + (f.dashOffset != 0 ? w / 2 : 0), period);
    size_t element;
    double rest;
    LocatePhase(lengths, startPhase, &element, &rest);

    // The inward normal: the side the inner polygon lies on.
    const size_t n = outer.size();
    double area = 0;
    for (size_t i = 0; i < n; ++i)
        area += outer[i].x * outer[(i + 1) % n].y - outer[(i + 1) % n].x * outer[i].y;
    // side flips the edge normals so they point to the inner polygon whatever the winding. Each
    // normal is w long.
    const double side = area < 0 ? -1 : 1;
    const auto normal = [&](size_t a, size_t b) {
        const double dx = outer[b].x - outer[a].x, dy = outer[b].y - outer[a].y, len = std::hypot(dx, dy);
        return PsdPoint{side * -dy / len * w, side * dx / len * w};
    };

    std::vector<QuadSpan> quads;
    int64_t scanRows = 0;   // the rows the union scan visits per quad, summed
    const auto addQuad = [&](const Quad& q) {
        const PsdRect box = PsdPointsBounds(PsdPolygon(q.begin(), q.end()), rect);
        // A quad wholly outside rect adds nothing and costs nothing.
        if (box.IsEmpty())
            return true;
        scanRows += box.Height();
        double top = q[0].y, bottom = q[0].y;
        for (const PsdPoint& p : q) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        quads.push_back({q, top, bottom});
        // The quad is kept even when the budget is passed, but the false return ends the walk.
        return scanRows <= kPsdShapeBudget;
    };
    int64_t pieces = 0;
    for (size_t j = 0; j < n; ++j) {
        // The closing edge first, then first to second and so on.
        const size_t a = j == 0 ? n - 1 : j - 1, b = j == 0 ? 0 : j;
        const PsdPoint A = outer[a], B = outer[b];
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        if (L == 0)
            return false;
        // Relocating to startPhase - L makes the pattern arrive at vertex n-1 with exactly
        // startPhase, where the walk began.
        if (j == n - 1 && f.dashOffset != 0)   // the pattern meets its start where the walk began
            LocatePhase(lengths, Wrap(startPhase - L, period), &element, &rest);
        const double ux = (B.x - A.x) / L, uy = (B.y - A.y) / L;
        const PsdPoint nrm = normal(a, b);
        double pos = 0;
        while (pos < L) {
            if (++pieces > kPsdMaxDashPieces)
                return false;
            // When what is left of the element reaches past the edge's end, the piece stops at the
            // end and the element carries on into the next edge.
            const bool toEnd = L - pos <= rest;
            const double len = toEnd ? L - pos : rest;
            const double end = toEnd ? L : pos + len;
            // A piece that makes no progress refuses the stroke, which keeps the loop from running
            // forever.
            if (!(end > pos))
                return false;
            // Even elements are dashes and odd ones are gaps.
            if (element % 2 == 0) {
                const PsdPoint p0{A.x + ux * pos, A.y + uy * pos}, p1{A.x + ux * end, A.y + uy * end};
                // A dash that meets a vertex uses the inner polygon's mitered vertex there, so
                // dashes continue around corners without a notch.
                const PsdPoint q0 = pos == 0 ? inner[a] : PsdPoint{p0.x + nrm.x, p0.y + nrm.y};
                const PsdPoint q1 = toEnd ? inner[b] : PsdPoint{p1.x + nrm.x, p1.y + nrm.y};
                if (!addQuad({p0, p1, q1, q0}))
                    return false;
            }
            pos = end;
            rest -= len;
            // The element ends when its rest drops below kDashEpsilon. The walk then moves to the
            // next element, wrapping back to element 0 after the last.
            if (rest < kDashEpsilon) {
                element = (element + 1) % lengths.size();
                rest = lengths[element];
            }
        }
    }
    // When the walk starts inside the first dash, this quad covers the corner at the vertex where
    // the walk began and ended. The check n >= 2 is needed because the corner reads vertex n-2.
    if (f.dashOffset != 0 && startPhase < lengths[0] && n >= 2) {
        // The corner at the last vertex, between its two edges' bands and the inner polygon.
        const PsdPoint V = outer[n - 1], na = normal(n - 2, n - 1), nb = normal(n - 1, 0);
        if (!addQuad({V, PsdPoint{V.x + na.x, V.y + na.y}, inner[n - 1], PsdPoint{V.x + nb.x, V.y + nb.y}}))
            return false;
    }
    return ScanUnion(quads, rect, band);
}
