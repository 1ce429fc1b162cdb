// One director frame of a scene of N plain nodes, each running a move, a
// scale and a fade in a sequence that repeats for ever: the per-frame cost of
// the scheduler and the action manager, which should grow linearly with N.
#include <benchmark/benchmark.h>

#include "engine/actions/actions.h"
#include "engine/core/director.h"
#include "engine/scene/scene.h"

namespace {

using namespace engine;

constexpr float kFrame = 1.0f / 60;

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
        node->runAction(RepeatForever::create(Sequence::create(MoveBy::create(1.0f, Vec2(40, 0)),
                                                               ScaleTo::create(0.5f, 1.5f),
                                                               FadeTo::create(0.5f, 128))));
    }
    director->step(kFrame);  // the actions' first step, and the setup's autoreleased objects go

    for (auto _ : state) director->step(kFrame);

    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
    Director::destroyInstance();
}

BENCHMARK(BM_FrameStep)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
