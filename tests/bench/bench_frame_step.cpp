// One director frame of a scene of N plain nodes, each running a move, a
// scale and a fade in a sequence that repeats for ever: the per-frame cost of
// the scheduler and the action manager, which should grow linearly with N.
//
// BM_FrameStepFloor is the peer: the same progress arithmetic over a flat
// array of plain structs as large as a node, one scalar loop, compiled with
// the engine's flags, the lengths read at run time as the actions read
// theirs. BM_FrameStepLeanFloor is a lower bound below it: the lengths are
// constants, so the compiler folds the divisions away. The ratio to a floor
// at the same N is the figure that matters; absolute times depend on the
// machine's load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/actions/actions.h"
#include "engine/core/director.h"
#include "engine/scene/scene.h"

namespace {

using namespace engine;

constexpr float kFrame = 1.0f / 60;
constexpr float kMoveTime = 1.0f, kScaleTime = 0.5f, kFadeTime = 0.5f;
constexpr float kMoveX = 40, kScaleEnd = 1.5f;
constexpr uint8_t kFadeEnd = 128;

void BM_FrameStep(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->step(kFrame);
    for (int i = 0; i < count; ++i) {
        Node* node = Node::create();
        node->setPosition(static_cast<float>(i % 100), static_cast<float>(i / 100));
        scene->addChild(node);
        node->runAction(RepeatForever::create(Sequence::create(MoveBy::create(kMoveTime, Vec2(kMoveX, 0)),
                                                               ScaleTo::create(kScaleTime, kScaleEnd),
                                                               FadeTo::create(kFadeTime, kFadeEnd))));
    }
    director->step(kFrame);  // the actions' first step, and the setup's autoreleased objects go

    for (auto _ : state) director->step(kFrame);

    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
    Director::destroyInstance();
}

// A node's worth of bytes with the fields the three actions drive, and the
// state a repeating sequence of them keeps: its elapsed time, the lengths
// (read at run time, as the actions read theirs) and the start values.
struct PlainFields {
    float x = 0, y = 0, scale = 1;
    uint8_t opacity = 255;
    uint8_t fadeStart = 255;
    double elapsed = 0;  // into the current round
    float lengths[3] = {kMoveTime, kScaleTime, kFadeTime};
    float round = kMoveTime + kScaleTime + kFadeTime;
    float moveStartX = 0, previousX = 0;
    float scaleStart = 1;
};
struct PlainNode : PlainFields {
    unsigned char rest[sizeof(Node) - sizeof(PlainFields)];
};
static_assert(sizeof(PlainNode) == sizeof(Node));

constexpr double kTolerance = 1e-5;

float lerp(float a, float b, float t) { return a * (1 - t) + b * t; }

// One frame of every node, with the actions' arithmetic: the round's
// progress, the seconds it stands for, the running child's progress within
// its own length, and that child's update.
__attribute__((noinline)) void stepPlain(std::vector<PlainNode>& nodes, float dt) {
    for (PlainNode& n : nodes) {
        n.elapsed += dt;
        if (n.elapsed + kTolerance >= n.round) n.elapsed -= n.round;
        const float t = std::clamp(static_cast<float>(n.elapsed / n.round), 0.0f, 1.0f);
        double now = static_cast<double>(t) * n.round;
        int child = 0;
        while (child < 2 && now + kTolerance >= n.lengths[child]) now -= n.lengths[child++];
        const float p = std::clamp(static_cast<float>(now / n.lengths[child]), 0.0f, 1.0f);
        if (child == 0) {
            n.moveStartX += n.x - n.previousX;
            n.previousX = n.moveStartX + kMoveX * p;
            n.x = n.previousX;
        } else if (child == 1) {
            n.scale = lerp(n.scaleStart, kScaleEnd, p);
        } else {
            n.opacity = static_cast<uint8_t>(std::clamp(std::round(lerp(n.fadeStart, kFadeEnd, p)), 0.0f, 255.0f));
        }
    }
}

// The same with the lengths known to the compiler.
__attribute__((noinline)) void stepPlainLean(std::vector<PlainNode>& nodes, float dt) {
    constexpr double kRound = kMoveTime + kScaleTime + kFadeTime;
    for (PlainNode& n : nodes) {
        n.elapsed += dt;
        if (n.elapsed + kTolerance >= kRound) n.elapsed -= kRound;
        const double e = n.elapsed;
        if (e < kMoveTime) {
            const float p = static_cast<float>(e / kMoveTime);
            n.moveStartX += n.x - n.previousX;
            n.previousX = n.moveStartX + kMoveX * p;
            n.x = n.previousX;
        } else if (e < kMoveTime + kScaleTime) {
            n.scale = lerp(n.scaleStart, kScaleEnd, static_cast<float>((e - kMoveTime) / kScaleTime));
        } else {
            const float p = static_cast<float>((e - kMoveTime - kScaleTime) / kFadeTime);
            n.opacity = static_cast<uint8_t>(std::round(lerp(n.fadeStart, kFadeEnd, p)));
        }
    }
}

template <void (*Step)(std::vector<PlainNode>&, float)>
void BM_Floor(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<PlainNode> nodes(count);
    for (size_t i = 0; i < count; ++i) {
        nodes[i].x = nodes[i].previousX = nodes[i].moveStartX = static_cast<float>(i % 100);
        nodes[i].y = static_cast<float>(i / 100);
    }
    for (auto _ : state) {
        Step(nodes, kFrame);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(nodes.data());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
    state.SetComplexityN(static_cast<int64_t>(count));
}

void BM_FrameStepFloor(benchmark::State& state) { BM_Floor<stepPlain>(state); }
void BM_FrameStepLeanFloor(benchmark::State& state) { BM_Floor<stepPlainLean>(state); }

// The least of the repetitions is the steadiest figure on a shared machine.
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Every step and floor at the same sizes, so that each size has its peers.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
    b->ComputeStatistics("min", least);
}

BENCHMARK(BM_FrameStep)->Apply(sizes);
BENCHMARK(BM_FrameStepFloor)->Apply(sizes);
BENCHMARK(BM_FrameStepLeanFloor)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
