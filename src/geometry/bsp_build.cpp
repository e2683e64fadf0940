#include "geometry/bsp_build.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using TriangleList = std::vector<BspTriangle *>;

struct Plane {
    vec3 normal;
    float offset;
};

Plane planeOf(const vec3 (&v)[3]) {
    Plane plane;
    plane.normal = normalize(cross(v[1] - v[0], v[2] - v[0]));
    plane.offset = -dot(plane.normal, v[0]);
    return plane;
}

// The corners of a node's list coordinate by coordinate, so that testing
// one candidate plane against a run of triangles is a straight loop the
// compiler can vectorise.
class CornerTable {
public:
    CornerTable() = default;
    explicit CornerTable(const TriangleList &list) : count(list.size()), values(new float[9 * list.size()]) {
        for (size_t t = 0; t < count; t++) {
            for (int c = 0; c < 3; c++) {
                values[(3 * c + 0) * count + t] = list[t]->v[c].x;
                values[(3 * c + 1) * count + t] = list[t]->v[c].y;
                values[(3 * c + 2) * count + t] = list[t]->v[c].z;
            }
        }
    }
    // The rows of `from` whose mark has one of the bits of `mask`, in order:
    // a child's table from its parent's, reading both one column at a time.
    CornerTable(const CornerTable &from, const uint8_t *marks, uint8_t mask, size_t rows)
        : count(rows), values(new float[9 * rows]) {
        for (int column = 0; rows > 0 && column < 9; column++) {
            const float *in = from.values.get() + column * from.count;
            float *out = values.get() + column * count;
            for (size_t t = 0; t < from.count; t++) {
                if (marks[t] & mask) *out++ = in[t];
            }
        }
    }
    size_t size() const { return count; }
    // Coordinate axis (0 x, 1 y, 2 z) of corner c of every triangle.
    const float *column(int c, int axis) const { return values.get() + (3 * c + axis) * count; }

private:
    size_t count = 0;
    std::unique_ptr<float[]> values;  // column by column, each `count` long
};

// Where a triangle lies against a plane, as two bits: 1 when a corner is in
// front, 2 when one is behind.
enum Side : uint8_t { SIDE_PLANAR = 0, SIDE_FRONT = 1, SIDE_BACK = 2, SIDE_SPANNING = 3 };

// One plane against the triangles of a table from a given row: a corner is
// in front when dot(normal, corner) + offset > BSP_PLANE_TOLERANCE and
// behind when it is < -BSP_PLANE_TOLERANCE. NaN distances (a degenerate
// candidate's plane) count as neither, so such a plane sees every triangle
// as lying in it. Inlined into straight loops the compiler vectorises.
class PlaneAgainstRows {
public:
    PlaneAgainstRows(const CornerTable &table, size_t begin, const Plane &p)
        : nx(p.normal.x), ny(p.normal.y), nz(p.normal.z), offset(p.offset),
          x0(table.column(0, 0) + begin), y0(table.column(0, 1) + begin), z0(table.column(0, 2) + begin),
          x1(table.column(1, 0) + begin), y1(table.column(1, 1) + begin), z1(table.column(1, 2) + begin),
          x2(table.column(2, 0) + begin), y2(table.column(2, 1) + begin), z2(table.column(2, 2) + begin) {}
    // The side bits of the triangle t rows on.
    int side(size_t t) const {
        const float tolerance = BSP_PLANE_TOLERANCE;
        const float s0 = nx * x0[t] + ny * y0[t] + nz * z0[t] + offset;
        const float s1 = nx * x1[t] + ny * y1[t] + nz * z1[t] + offset;
        const float s2 = nx * x2[t] + ny * y2[t] + nz * z2[t] + offset;
        const int f = (s0 > tolerance) | (s1 > tolerance) | (s2 > tolerance);
        const int b = (s0 < -tolerance) | (s1 < -tolerance) | (s2 < -tolerance);
        return f | (b << 1);
    }

private:
    const float nx, ny, nz, offset;
    const float *const x0, *const y0, *const z0, *const x1, *const y1, *const z1, *const x2, *const y2, *const z2;
};

// How many triangles of a run span a plane, and how many lie only in front
// or only behind; the rest lie in it.
struct SideCounts {
    long long spanning = 0, front = 0, back = 0;
};

// Triangles tested against a candidate between two checks of its bound.
constexpr size_t kRun = 16;

// Counts the sides of `length` triangles from `begin` against p.
template <size_t length>
inline void countRun(const CornerTable &table, size_t begin, const Plane &p, SideCounts &counts) {
    const PlaneAgainstRows rows(table, begin, p);
    int spanning = 0, front = 0, back = 0;
    for (size_t t = 0; t < length; t++) {
        const int side = rows.side(t);
        const int f = side & 1, b = side >> 1;
        spanning += f & b;
        front += f & ~b;
        back += b & ~f;
    }
    counts.spanning += spanning;
    counts.front += front;
    counts.back += back;
}

// The sides of `length` triangles from `begin` against p.
template <size_t length>
inline void sidesOfRun(const CornerTable &table, size_t begin, const Plane &p, uint8_t *sides) {
    const PlaneAgainstRows rows(table, begin, p);
    for (size_t t = 0; t < length; t++) sides[t] = uint8_t(rows.side(t));
}

void sidesOf(const CornerTable &table, const Plane &p, uint8_t *sides) {
    const size_t n = table.size();
    size_t begin = 0;
    for (; begin + kRun <= n; begin += kRun) sidesOfRun<kRun>(table, begin, p, sides + begin);
    for (; begin < n; begin++) sidesOfRun<1>(table, begin, p, sides + begin);
}

// The same for the triangles [begin, end), fewer than kRun.
void countTail(const CornerTable &table, size_t begin, size_t end, const Plane &p, SideCounts &counts) {
    for (size_t t = begin; t < end; t++) countRun<1>(table, t, p, counts);
}

// The planes a node has scored, by the bits of their four numbers, each
// with the earliest list position it was scored for. Candidates whose planes
// have the same bits test every triangle alike and score the same total, so
// of those only the earliest can win (the cells of a flat wall, for
// example). Open addressing in one allocation, made on first use.
class ScoredPlanes {
public:
    explicit ScoredPlanes(size_t candidates) : candidates(candidates) {}

    // Whether a candidate at an earlier position than `position` had this
    // plane; if not, remembers `position` for it.
    bool earlierHad(const Plane &p, size_t position) {
        if (slots.empty()) {
            size_t size = 16;
            while (size < 2 * candidates) size *= 2;
            slots.resize(size);
            mask = size - 1;
        }
        Slot key;
        const float values[4] = {p.normal.x, p.normal.y, p.normal.z, p.offset};
        std::memcpy(key.bits, values, sizeof key.bits);
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b : key.bits) h = (h ^ b) * 1099511628211ull;
        for (size_t i = size_t(h ^ (h >> 29)) & mask;; i = (i + 1) & mask) {
            Slot &slot = slots[i];
            if (slot.position == kEmpty) {
                std::memcpy(slot.bits, key.bits, sizeof key.bits);
                slot.position = position;
                return false;
            }
            if (std::memcmp(slot.bits, key.bits, sizeof key.bits) == 0) {
                if (slot.position < position) return true;
                slot.position = position;
                return false;
            }
        }
    }

private:
    static constexpr size_t kEmpty = SIZE_MAX;
    struct Slot {
        uint32_t bits[4];
        size_t position = kEmpty;
    };
    size_t candidates;
    std::vector<Slot> slots;
    size_t mask = 0;
};

struct Costs {
    Costs(int split, int balance, int planar)
        : split(split), balance(balance), planar(planar), canPrune(split >= 0 && balance >= 0 && planar >= 0) {}
    long long split, balance, planar;
    // With no negative cost a candidate's total can only grow from a known
    // lower bound, so a candidate can be dropped once it cannot win.
    bool canPrune;
};

enum Choice { CHOSEN, OUT_OF_BUDGET };

// The plane choice of one node: the candidate with the smallest
// cost + |balance|, the earliest in the list of equal ones. Candidates may
// be scored in any order, since that rule names one winner whatever the
// order; a good plane found early lets the others be dropped sooner.
class PlaneChoice {
public:
    PlaneChoice(const CornerTable &table, const Costs &costs, size_t candidates, uint64_t stopAt, uint64_t &tests)
        : table(table), costs(costs), stopAt(stopAt), tests(tests), scored(candidates) {}

    // Scores the candidate at list position k. False once *tests reaches
    // stopAt: the choice is then given up.
    bool score(size_t k) {
        // No total is below 0 when no cost is negative.
        if (started && costs.canPrune && best <= 0 && k > winner) return true;
        const size_t n = table.size();
        const vec3 corners[3] = {
            vec3(table.column(0, 0)[k], table.column(0, 1)[k], table.column(0, 2)[k]),
            vec3(table.column(1, 0)[k], table.column(1, 1)[k], table.column(1, 2)[k]),
            vec3(table.column(2, 0)[k], table.column(2, 1)[k], table.column(2, 2)[k]),
        };
        const Plane plane = planeOf(corners);
        if (!started) {
            started = true;
            chosen = plane;
            winner = k;
        }
        if (scored.earlierHad(plane, k)) return true;
        SideCounts counts;
        for (size_t begin = 0; begin < n; begin += kRun) {
            const size_t end = begin + kRun < n ? begin + kRun : n;
            if (end - begin == kRun) {
                countRun<kRun>(table, begin, plane, counts);
            } else {
                countTail(table, begin, end, plane, counts);
            }
            tests += end - begin;
            if (tests >= stopAt) return false;
            if (costs.canPrune && best != LLONG_MAX) {
                // The total can still fall no lower than this bound: cost
                // only grows, and the triangles left can undo at most
                // `reach` of the imbalance.
                const long long planar = (long long)end - counts.spanning - counts.front - counts.back;
                const long long cost = counts.spanning * costs.split + planar * costs.planar;
                const long long balance = (counts.front - counts.back) * costs.balance;
                const long long reach = (long long)(n - end) * costs.balance;
                const long long imbalance = balance < 0 ? -balance : balance;
                const long long bound = cost + (imbalance > reach ? imbalance - reach : 0);
                if (bound > best || (bound == best && k > winner)) return true;
            }
        }
        const long long planar = (long long)n - counts.spanning - counts.front - counts.back;
        const long long balance = (counts.front - counts.back) * costs.balance;
        const long long total =
            counts.spanning * costs.split + planar * costs.planar + (balance < 0 ? -balance : balance);
        if (total < best || (total == best && k < winner)) {
            best = total;
            winner = k;
            chosen = plane;
        }
        return true;
    }

    size_t winner = 0;
    Plane chosen = {vec3(0, 0, 0), 0.0f};

private:
    const CornerTable &table;
    const Costs &costs;
    const uint64_t stopAt;
    uint64_t &tests;
    ScoredPlanes scored;
    bool started = false;
    long long best = LLONG_MAX;
};

// The list position of the j-th of `sample` candidates spaced evenly
// through a list of n (sample < n).
size_t sampled(size_t j, size_t sample, size_t n) { return size_t(uint64_t(j) * n / sample); }

// Chooses among every candidate: first an evenly spaced sample of them,
// whose best usually comes close to the winner, then all the others in
// list order. OUT_OF_BUDGET when *tests reaches stopAt on the way.
Choice chooseExactly(const CornerTable &table, const Costs &costs, size_t sample, uint64_t stopAt,
                     uint64_t &tests, size_t &winner, Plane &chosen) {
    const size_t n = table.size();
    PlaneChoice choice(table, costs, n, stopAt, tests);
    if (sample > n) sample = n;
    for (size_t j = 0; j < sample; j++) {
        if (!choice.score(sampled(j, sample, n))) return OUT_OF_BUDGET;
    }
    size_t next = 0;  // the next sampled position not yet passed
    size_t skip = sample > 0 ? sampled(0, sample, n) : n;
    for (size_t k = 0; k < n; k++) {
        if (k == skip) {
            next++;
            skip = next < sample ? sampled(next, sample, n) : n;
            continue;
        }
        if (!choice.score(k)) return OUT_OF_BUDGET;
    }
    winner = choice.winner;
    chosen = choice.chosen;
    return CHOSEN;
}

// Chooses among an evenly spaced sample of the candidates only.
void chooseFromSample(const CornerTable &table, const Costs &costs, size_t sample, uint64_t &tests,
                      size_t &winner, Plane &chosen) {
    const size_t n = table.size();
    if (sample > n) sample = n;
    PlaneChoice choice(table, costs, sample, UINT64_MAX, tests);
    for (size_t j = 0; j < sample; j++) choice.score(sampled(j, sample, n));
    winner = choice.winner;
    chosen = choice.chosen;
}

// Makes node a leaf list holding list's triangles in list order.
void keepAsLeaf(BspNode *node, const TriangleList &list, BspStatistics &statistics) {
    node->leaf = true;
    node->normal = vec3(0, 0, 0);
    BspTriangle **tail = &node->triangles;
    for (BspTriangle *t : list) {
        *tail = t;
        tail = &t->next;
    }
    *tail = nullptr;
    statistics.leaves++;
}

struct PendingNode {
    BspNode *node;
    TriangleList list;
    CornerTable table;  // the corners of list
    unsigned int depth;
};

class Builder {
public:
    Builder(const Costs &costs, const BspBuildLimits &limits, uint64_t copyLimit, BspStatistics &statistics)
        : costs(costs), limits(limits), copyLimit(copyLimit), statistics(statistics) {}

    BspNode *run(TriangleList all) {
        BspNode *root = newNode();
        CornerTable table(all);
        pending.push_back(PendingNode{root, std::move(all), std::move(table), 1});
        while (!pending.empty()) {
            PendingNode job = std::move(pending.back());
            pending.pop_back();
            split(job);
        }
        return root;
    }

private:
    BspNode *newNode() {
        statistics.nodes++;
        return new BspNode();
    }

    // Builds job's node; its children go onto the stack, front on top.
    void split(PendingNode &job) {
        BspNode *node = job.node;
        TriangleList &list = job.list;
        if (job.depth > statistics.depth) statistics.depth = job.depth;
        if (list.size() > 1) {
            // With the copies, the depth or the work used up, no list of
            // several triangles is split again (a single triangle still makes
            // an ordinary node).
            if (statistics.copies >= copyLimit || job.depth >= limits.depth ||
                statistics.planeTests >= limits.planeTests) {
                keepAsLeaf(node, list, statistics);
                return;
            }
        }

        size_t winner = 0;
        Plane plane;
        CornerTable &table = job.table;
        {
            const size_t sample = limits.sampledCandidates > 0 ? limits.sampledCandidates : 1;
            bool chosen = false;
            if (!sampling) {
                chosen = chooseExactly(table, costs, sample, limits.exactPlaneTests, statistics.planeTests, winner,
                                       plane) == CHOSEN;
                sampling = !chosen;
            }
            if (!chosen) {
                chooseFromSample(table, costs, sample, statistics.planeTests, winner, plane);
                statistics.sampledNodes++;
            }
        }

        std::vector<uint8_t> sides(list.size());
        sidesOf(table, plane, sides.data());
        // The winner stays in its node even when rounding puts a corner of
        // it outside its own plane, so every child list is shorter.
        sides[winner] = SIDE_PLANAR;
        size_t frontCount = 0, backCount = 0, spanning = 0;
        for (uint8_t side : sides) {
            frontCount += side & 1;
            backCount += side >> 1;
            spanning += side == SIDE_SPANNING;
        }
        statistics.planeTests += list.size();
        if (spanning > 0 && statistics.copies + spanning > copyLimit) {
            keepAsLeaf(node, list, statistics);
            return;
        }

        node->normal = plane.normal;
        node->offset = plane.offset;
        TriangleList frontList, backList;
        frontList.reserve(frontCount);
        backList.reserve(backCount);
        for (size_t i = 0; i < list.size(); i++) {
            BspTriangle *t = list[i];
            switch (sides[i]) {
            case SIDE_PLANAR:
                t->next = node->triangles;
                node->triangles = t;
                break;
            case SIDE_FRONT:
                frontList.push_back(t);
                break;
            case SIDE_BACK:
                backList.push_back(t);
                break;
            case SIDE_SPANNING: {
                BspTriangle *copy = new BspTriangle();
                for (int c = 0; c < 3; c++) copy->v[c] = t->v[c];
                copy->tag = t->tag;
                frontList.push_back(t);
                backList.push_back(copy);
                statistics.copies++;
                break;
            }
            }
        }
        // The children's tables come from this one, which is then freed
        // with the node's list before the children are built.
        CornerTable backTable(table, sides.data(), SIDE_BACK, backList.size());
        CornerTable frontTable(table, sides.data(), SIDE_FRONT, frontList.size());
        TriangleList().swap(list);
        std::vector<uint8_t>().swap(sides);
        table = CornerTable();

        if (!backList.empty()) {
            node->back = newNode();
            pending.push_back(PendingNode{node->back, std::move(backList), std::move(backTable), job.depth + 1});
        }
        if (!frontList.empty()) {
            node->front = newNode();
            pending.push_back(PendingNode{node->front, std::move(frontList), std::move(frontTable), job.depth + 1});
        }
    }

    const Costs costs;
    const BspBuildLimits limits;
    const uint64_t copyLimit;
    BspStatistics &statistics;
    std::vector<PendingNode> pending;
    // Set once the exact plane choice has used up its budget.
    bool sampling = false;
};

}  // namespace

namespace bsp_detail {

BspNode *buildNodes(Array<BspTriangle *> &list, int splitCost, int balanceCost, int planarCost,
                    const BspBuildLimits &limits, BspStatistics &statistics) {
    statistics = BspStatistics();
    if (list.getCount() == 0) return nullptr;
    statistics.triangles = list.getCount();
    const uint64_t copyLimit = uint64_t(BSP_COPY_LIMIT_PER_TRIANGLE) * list.getCount() + BSP_COPY_LIMIT_BASE;
    TriangleList all(list.getArray(), list.getArray() + list.getCount());
    list.clear();
    Builder builder(Costs(splitCost, balanceCost, planarCost), limits, copyLimit, statistics);
    return builder.run(std::move(all));
}

}  // namespace bsp_detail
