// Shape coverage: Bezier paths flattened into polygons, polygons offset along their miters,
// anti-aliased even-odd scan conversion, subpaths combined by their operations, and the
// rectangles shapes occupy.
#include <algorithm>
#include <cmath>

#include "image/psd/psd_layers.h"
#include "image/psd/psd_vector.h"
#include "image/xlibpsd.h"

namespace {

// A turn whose 1 + cos is below this has no usable miter.
constexpr double kMinMiterDenominator = 0.0001;
// A curve is cut into n pieces while 16 x its flatness exceeds n^2.
constexpr double kFlatnessFactor = 16;

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5) alone would
// give -2. AddSpan uses it to turn span ends into sub-column indices.
double RoundHalfAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// which picks one of the knot's three stored pairs: 0 the preceding control point, 1 the anchor, 2
// the leaving control point. Each pair is stored (vertical, horizontal), so v[which * 2] is scaled
// by h into y and v[which * 2 + 1] by w into x. For example, which 1 reads v[2] as y and v[3] as
// x.
PsdPoint Anchor(const PsdPathKnot& k, double w, double h, int which)
{
    return {w * k.v[which * 2 + 1], h * k.v[which * 2]};
}

double Length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

// Appends one segment (without its end point): the anchor, then the inner points of the curve.
bool AppendSegment(const PsdPathKnot& a, const PsdPathKnot& b, double w, double h, PsdPolygon& out)
{
    // The cubic runs from a's anchor through a's leaving control point and b's preceding control
    // point to b's anchor.
    const PsdPoint p0 = Anchor(a, w, h, 1), p1 = Anchor(a, w, h, 2), p2 = Anchor(b, w, h, 0), p3 = Anchor(b, w, h, 1);
    out.push_back(p0);
    // When both control points lie on their anchors the segment is a straight line and needs only
    // its start point.
    const bool curve = p1.x != p0.x || p1.y != p0.y || p2.x != p3.x || p2.y != p3.y;
    if (!curve)
        return out.size() <= kPsdMaxPathPoints;
    // d is the larger second difference of the control polygon, which measures how far the curve
    // bends away from its chord.
    const double d = std::max(Length(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                              Length(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    // n doubles until n^2 reaches 16 d or n reaches kPsdMaxCurvePieces. For d = 10 the bound is
    // 160, so n goes 1, 2, 4, 8, 16 (256 > 160), giving 16 pieces and 15 inner points.
    int n = 1;
    while (kFlatnessFactor * d > double(n) * n && n < kPsdMaxCurvePieces)
        n *= 2;
    // The limit is checked before any point is pushed, so a failed segment never adds more than
    // its anchor.
    if (out.size() + size_t(n - 1) > kPsdMaxPathPoints)
        return false;
    // t = 0 and t = 1 are the anchors. The end anchor is left out here because the next segment
    // appends it as its start.
    for (int k = 1; k < n; ++k) {
        const double t = double(k) / n, u = 1 - t;
        const double c0 = u * u * u, c1 = 3 * u * u * t, c2 = 3 * u * t * t, c3 = t * t * t;
        out.push_back({c0 * p0.x + c1 * p1.x + c2 * p2.x + c3 * p3.x, c0 * p0.y + c1 * p1.y + c2 * p2.y + c3 * p3.y});
    }
    return true;
}

// One edge of a polygon for scan conversion, its end points ordered by y.
struct Edge {
    // After ordering, y0 < y1 and x0 is the x at y0, so the x at any y is x0 + (y - y0) * slope.
    double y0, y1, x0, slope;
};

// The last point joins the first, closing the polygon. Horizontal edges are dropped: they cross no
// sub-row and their slope would divide by zero. The edges are sorted by top so the scan can
// activate them in order.
std::vector<Edge> EdgesOf(const PsdPolygon& p)
{
    std::vector<Edge> edges;
    edges.reserve(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        PsdPoint a = p[i], b = p[(i + 1) % p.size()];
        if (a.y == b.y)
            continue;
        if (a.y > b.y)
            std::swap(a, b);
        edges.push_back({a.y, b.y, a.x, (b.x - a.x) / (b.y - a.y)});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    return edges;
}

}  // namespace

// For row 3 and s = 0 this is the largest double below 3 + 0.5 / 15.
double PsdSubRowY(int64_t row, int s)
{
    return std::nextafter(double(row) + (s + 0.5) / kPsdSubRows, -HUGE_VAL);
}

void PsdCoverageRow::AddSpan(double xa, double xb)
{
    // A NaN end fails the comparison too, so such spans add nothing.
    if (!(xb > xa))
        return;   // empty, or not a number
    const double lo = double(left), hi = double(left + width);
    xa = std::min(std::max(xa, lo), hi);
    xb = std::min(std::max(xb, lo), hi);
    // Indices count sub-columns from left. With left 0, xa = 0.5 gives 8.5, rounded to 9, and xb =
    // 2.2 gives 37.4, rounded to 37.
    const int64_t sa = int64_t(RoundHalfAway((xa - lo) * kPsdSubColumns));
    const int64_t sb = int64_t(RoundHalfAway((xb - lo) * kPsdSubColumns));
    if (sb <= sa)
        return;
    // sb is exclusive, so the last pixel comes from sb - 1. In the example pa = 0 and pb = 36 / 17
    // = 2.
    const int64_t pa = sa / kPsdSubColumns, pb = (sb - 1) / kPsdSubColumns;
    if (pa == pb) {
        partial[size_t(pa)] += int32_t(sb - sa);
        return;
    }
    // In the example pixel 0 gets 17 - 9 = 8 and pixel 2 gets 37 - 34 = 3. full[1] += 17 and
    // full[2] -= 17 give pixel 1 its whole 17 through Flush's running sum, so each span costs O(1)
    // however wide it is.
    partial[size_t(pa)] += int32_t((pa + 1) * kPsdSubColumns - sa);
    partial[size_t(pb)] += int32_t(sb - pb * kPsdSubColumns);
    full[size_t(pa + 1)] += kPsdSubColumns;
    full[size_t(pb)] -= kPsdSubColumns;
}

void PsdCoverageRow::Flush(uint8_t* out)
{
    // The prefix sum of full gives each pixel its count of whole sub-columns. A pixel fully
    // covered on all 15 sub-rows reaches 15 x 17 = 255, and overlapping spans are capped at 255.
    int32_t running = 0;
    for (size_t x = 0; x < size_t(width); ++x) {
        running += full[x];
        out[x] = uint8_t(std::min(partial[x] + running, 255));
        partial[x] = 0;
        full[x] = 0;
    }
    // The extra entry is cleared as well, leaving the whole difference array at zero for the next
    // row.
    full[size_t(width)] = 0;
}

bool PsdAllocateCoverage(const PsdRect& rect, std::vector<uint8_t>& coverage, uint8_t value)
{
    int64_t n;
    if (rect.IsEmpty()) {
        coverage.clear();
        return true;
    }
    // A width x height that overflows 64 bits, or that lies beyond the budget, refuses the buffer.
    if (!PsdMulChecked(rect.Width(), rect.Height(), &n) || !PsdWithinBudget(n))
        return false;
    coverage.assign(size_t(n), value);
    return true;
}

PsdPolygon PsdFlattenPath(const PsdVectorMask& m, const PsdFileHeader& h, size_t first, size_t end)
{
    PsdPolygon out;
    const double w = double(h.width), hh = double(h.height);
    // endKnot is a running count, so subpath i owns knots [previous endKnot, its endKnot). The
    // clamps keep a count beyond the stored knots inside the vector.
    end = std::min(end, m.knots.size());
    size_t start = 0;
    for (const PsdSubpath& sp : m.subpaths) {
        const size_t stop = size_t(std::min<uint64_t>(sp.endKnot, m.knots.size()));
        for (size_t k = std::max(start, first); k < std::min(stop, end); ++k) {
            // A subpath's last knot joins its first knot, closing the subpath even when first
            // starts partway into it.
            const size_t next = k + 1 == stop ? start : k + 1;
            // Any segment that passes the point limit empties the whole result, not just that
            // subpath.
            if (!AppendSegment(m.knots[k], m.knots[next], w, hh, out))
                return {};
        }
        start = stop;
    }
    return out;
}

PsdPolygon PsdOffsetPolygon(const PsdPolygon& p, double d)
{
    const size_t n = p.size();
    double area = 0;
    // This is twice the signed area (shoelace formula). A negative sum flips d, so that a given
    // sign of d points to the same side of the interior for either winding.
    for (size_t i = 0; i < n; ++i) {
        const PsdPoint& a = p[i];
        const PsdPoint& b = p[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0)
        d = -d;
    PsdPolygon out(n);
    for (size_t i = 0; i < n; ++i) {
        const PsdPoint& prev = p[(i + n - 1) % n];
        const PsdPoint& cur = p[i];
        const PsdPoint& next = p[(i + 1) % n];
        const double la = Length(cur.x - prev.x, cur.y - prev.y), lb = Length(next.x - cur.x, next.y - cur.y);
        if (la == 0 || lb == 0)
            return {};
        const double uax = (cur.x - prev.x) / la, uay = (cur.y - prev.y) / la;
        const double ubx = (next.x - cur.x) / lb, uby = (next.y - cur.y) / lb;
        // den is 1 + the cosine of the turn. The offset is d * (n_a + n_b) / den, with n the edge
        // normals. On a straight run den = 2 and the move is exactly d. On a right angle den = 1
        // and the move is d * sqrt 2 along the diagonal. Near a reversal den falls towards 0 and
        // the miter would be unbounded.
        const double den = 1 + uax * ubx + uay * uby;
        if (den < kMinMiterDenominator)
            return {};
        out[i] = {cur.x + d * (-uay - uby) / den, cur.y + d * (uax + ubx) / den};
    }
    return out;
}

bool PsdRasterizePolygon(const PsdPolygon& p, const PsdRect& rect, std::vector<uint8_t>& coverage)
{
    if (!PsdAllocateCoverage(rect, coverage, 0))
        return false;
    // The buffer is already zeroed here, so an empty result is still a valid coverage buffer.
    if (rect.IsEmpty() || p.size() < 2)
        return true;
    const std::vector<Edge> edges = EdgesOf(p);
    if (edges.empty())
        return true;
    // Edges are sorted by y0, so the first edge holds the top. The bottom must be searched for.
    double top = edges.front().y0, bottom = edges.front().y1;
    for (const Edge& e : edges)
        bottom = std::max(bottom, e.y1);
    const int64_t width = rect.Width();
    // Two points at the left edge make PsdPointsBounds give floor(top)..ceil(bottom) clamped to
    // rect's rows. Rows outside that range stay 0.
    const PsdRect rows = PsdPointsBounds({{double(rect.left), top}, {double(rect.left), bottom}}, rect);
    const int64_t firstRow = rows.top, endRow = rows.bottom;
    PsdCoverageRow row(rect.left, width);
    std::vector<const Edge*> active;
    std::vector<double> xs;
    size_t nextEdge = 0;
    for (int64_t r = firstRow; r < endRow; ++r) {
        for (int s = 0; s < kPsdSubRows; ++s) {
            const double y = PsdSubRowY(r, s);
            // Edges are half-open in y: active while y0 <= y < y1. A vertex shared by two edges is
            // therefore counted once.
            while (nextEdge < edges.size() && edges[nextEdge].y0 <= y)
                active.push_back(&edges[nextEdge++]);
            active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->y1 <= y; }),
                         active.end());
            xs.clear();
            for (const Edge* e : active)
                xs.push_back(e->x0 + (y - e->y0) * e->slope);
            // Sorted crossings are paired first with second, third with fourth, and so on. This is
            // the even-odd rule: with nested outlines, the hole between the second and third
            // crossings stays empty.
            std::sort(xs.begin(), xs.end());
            for (size_t i = 0; i + 1 < xs.size(); i += 2)
                row.AddSpan(xs[i], xs[i + 1]);
        }
        // One flush per pixel row, after all 15 sub-rows have added their spans.
        row.Flush(coverage.data() + (r - rect.top) * width);
    }
    return true;
}

bool PsdRasterizeSubpaths(const PsdVectorMask& m, const PsdFileHeader& h, const PsdRect& rect,
                          std::vector<uint8_t>& coverage)
{
    if (m.subpaths.empty())
        return false;
    const uint16_t firstOp = m.subpaths[0].operation;
    // Subtracting from or intersecting with an empty accumulator would leave nothing, so such a
    // first operation starts from full coverage instead.
    const bool startFull = firstOp == PSD_PATH_SUBTRACT || firstOp == PSD_PATH_INTERSECT;
    if (!PsdAllocateCoverage(rect, coverage, startFull ? 255 : 0))
        return false;
    // The cost starts with the rect's pixels and grows per subpath by rows x points plus the
    // pixels it is combined over.
    int64_t cost = std::max<int64_t>(rect.Width(), 0) * std::max<int64_t>(rect.Height(), 0);
    if (cost > kPsdShapeBudget)
        return false;
    const int64_t width = rect.Width();
    std::vector<uint8_t> c;
    uint64_t start = 0;
    for (const PsdSubpath& sp : m.subpaths) {
        // Each subpath is flattened alone from its own knot range, so the subpaths never merge
        // into one even-odd polygon.
        const PsdPolygon points = PsdFlattenPath(m, h, size_t(start), size_t(sp.endKnot));
        start = sp.endKnot;
        // A subpath of fewer than 3 points encloses no area, and it refuses the whole shape.
        if (points.size() < 3)
            return false;
        // Outside its bounds a subpath covers nothing, which changes the accumulator only for an
        // intersection: that one is combined over the whole rectangle, the others over their bounds.
        const PsdRect box = PsdPointsBounds(points, rect);
        const PsdRect region = sp.operation == PSD_PATH_INTERSECT ? rect : box;
        int64_t work;
        if (!PsdMulChecked(rect.Height(), int64_t(points.size()), &work) || !PsdAddChecked(cost, work, &cost) ||
            !PsdAddChecked(cost, region.IsEmpty() ? 0 : region.Width() * region.Height(), &cost) ||
            cost > kPsdShapeBudget)
            return false;
        if (region.IsEmpty() || !PsdRasterizePolygon(points, box, c))
            continue;
        for (int32_t y = region.top; y < region.bottom; ++y)
            for (int32_t x = region.left; x < region.right; ++x) {
                const bool inside = y >= box.top && y < box.bottom && x >= box.left && x < box.right;
                // Inside the region but outside the subpath's box, the subpath's coverage counts
                // as 0.
                const int v = inside ? c[size_t(int64_t(y - box.top) * box.Width() + (x - box.left))] : 0;
                uint8_t& a = coverage[size_t(int64_t(y - rect.top) * width + (x - rect.left))];
                // Worked values: exclude with a = 200 and v = 100 gives 100; combine gives 200;
                // subtract with a = 255 and v = 200 gives 55; intersect and any other operation
                // take the smaller value.
                switch (sp.operation) {
                case PSD_PATH_EXCLUDE:
                    a = uint8_t(std::abs(a - v));
                    break;
                case PSD_PATH_COMBINE:
                    a = uint8_t(std::max<int>(a, v));
                    break;
                case PSD_PATH_SUBTRACT:
                    a = uint8_t(std::min<int>(a, 255 - v));
                    break;
                default:
                    a = uint8_t(std::min<int>(a, v));
                    break;
                }
            }
    }
    return true;
}

PsdRect PsdPointsBounds(const PsdPolygon& points, const PsdRect& limit)
{
    // No points give a zero-size rectangle at limit's top-left corner.
    if (points.empty())
        return {limit.top, limit.left, limit.top, limit.left};
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const PsdPoint& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const auto clamp = [](double v, int32_t lo, int32_t hi) {
        // !(v > lo) also sends NaN to lo. For example, x from 2.3 to 7.6 gives left 2 and right 8.
        return !(v > lo) ? lo : v >= hi ? hi : int32_t(v);
    };
    return {clamp(std::floor(y0), limit.top, limit.bottom), clamp(std::floor(x0), limit.left, limit.right),
            clamp(std::ceil(y1), limit.top, limit.bottom), clamp(std::ceil(x1), limit.left, limit.right)};
}

bool PsdShapeCoversAll(const PsdVectorMask& m)
{
    return m.inverted || (m.subpaths.size() >= 2 && m.subpaths[0].operation == PSD_PATH_SUBTRACT);
}

PsdRect PsdFillLayerBounds(const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdRect& rect)
{
    const PsdVectorMask& m = rec.vectorMask;
    if (!m.Present() || PsdShapeCoversAll(m))
        return rect;
    PsdPolygon points;
    // A cubic lies inside the hull of its control points, so the bounds of all three points of
    // every knot contain the flattened shape without flattening it.
    for (const PsdPathKnot& k : m.knots)
        for (int i = 0; i < 3; ++i)
            points.push_back(Anchor(k, double(h.width), double(h.height), i));
    const PsdFillSettings& f = rec.fill;
    if (f.strokeAlignment != 0) {
        const PsdPolygon grown =
            PsdOffsetPolygon(PsdFlattenPath(m, h, 0, m.knots.size()), -(f.strokeWidth * f.strokeAlignment));
        points.insert(points.end(), grown.begin(), grown.end());
    }
    return PsdPointsBounds(points, rect);
}
