/*
 * Exercises the coroutine runtime: races, time limits, cancellation, locks, channels, context and
 * the thread pool. The fixture tests drive a loop whose time moves on without real waiting, so
 * they can assert exact elapsed times. The EventLoop tests build their own loop and use real
 * threads, with promises to fix the order between them. Many tests read a trace string to learn
 * whether a task resumed or was only destroyed.
 */
#include "support/async_test.h"

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "async/cancellation.h"
#include "async/channel.h"
#include "async/oneshot.h"
#include "async/pool.h"
#include "async/semaphore.h"
#include "base/result.h"
#include "base/scope_exit.h"

namespace galvertine::async {
namespace {

using ::testing::ElementsAre;
using Async = testing::AsyncTest;

Task<int> value_after(base::Duration delay, int value) {
  co_await sleep_for(delay);
  co_return value;
}

// Writes "r" when the wait resumes and "u" when the task's locals unwind.
Task<> traced(Task<> wait, std::string& trace) {
  // A wait that completes leaves "ru", one destroyed midway leaves "u", and a task whose body
  // never started leaves nothing.
  const base::ScopeExit unwind([&] { trace += 'u'; });
  co_await std::move(wait);
  trace += 'r';
}

TEST_F(Async, ARaceDestroysTheLoserBeforeItReturns) {
  std::string trace;
  const auto outcome = run(race(traced(sleep_for(2s), trace), value_after(1s, 7)));
  EXPECT_EQ(std::get<1>(outcome), 7);
  EXPECT_EQ(trace, "u");
  // Passes the loser's wake-up time of 2s: its timer must not touch the destroyed task.
  advance(5s);
  EXPECT_EQ(trace, "u");
}

TEST_F(Async, WorkWinsATieWithItsTimeLimit) {
  EXPECT_EQ(run(with_timeout(1s, value_after(1s, 7))), 7);
  EXPECT_EQ(run(with_timeout(1s, value_after(1001ms, 7))), std::nullopt);
  EXPECT_EQ(run(with_timeout(base::Duration::max(), value_after(1h, 7))), 7);
  // The three runs take 1s, 1s and 1h: the second ends at its limit, 1ms before the work would
  // have.
  EXPECT_EQ(elapsed(), 1h + 2s);
}

TEST_F(Async, CancellationOvertakesWorkThatIsAlreadyWoken) {
  const CancellationSignal signal;
  Flag answer;
  std::string trace;
  auto work = start(unless_cancelled(signal, traced(answer.wait(), trace)));
  answer.set();
  // Both wake-ups are pending before the loop runs again, so the task is already due to resume
  // when the cancellation comes.
  signal.signal_cancellation();
  run_until_idle();
  EXPECT_FALSE(work.result());
  // The signal is already cancelled here, so the traced body never starts and adds no second "u",
  // although the answer is set.
  EXPECT_FALSE(run(unless_cancelled(signal, traced(answer.wait(), trace))));
  EXPECT_EQ(trace, "u");
}

TEST_F(Async, JoinedTasksRunSideBySide) {
  std::vector<Task<int>> tasks;
  for (const int seconds : {3, 1, 2}) tasks.push_back(value_after(seconds * 1s, seconds));
  EXPECT_THAT(run(join_all(std::move(tasks))), ElementsAre(3, 1, 2));
  // The longest sleep alone sets the time, not the sum of 6s, and the results above keep the order
  // of the input rather than of completion.
  EXPECT_EQ(elapsed(), 3s);
}

TEST_F(Async, ATaskCanBeDestroyedAtEveryKindOfWaitBeforeOrAfterItsWakeUp) {
  for (const bool woken : {false, true}) {
    Flag flag;
    const Mutex mutex;
    Permit held = *mutex.try_acquire();
    Channel<int> empty(1);
    Channel<int> full(1);
    full.try_send(1);
    auto [sender, receiver] = make_oneshot<int>();
    TaskHandle other = spawn(never());
    const CancellationSignal signal;

    std::string trace;
    TaskSet waits;
    waits.spawn(traced(sleep_for(1s), trace));
    waits.spawn(traced(flag.wait(), trace));
    waits.spawn(traced(ignore_result(mutex.acquire()), trace));
    waits.spawn(traced(ignore_result(mutex.acquire_within(5s)), trace));
    waits.spawn(traced(ignore_result(empty.receive()), trace));
    waits.spawn(traced(ignore_result(full.send(2)), trace));
    waits.spawn(traced(ignore_result(receiver.receive()), trace));
    waits.spawn(traced(ignore_result(join(other.join(), flag.wait())), trace));
    waits.spawn(traced(signal.wait_cancelled(), trace));
    // Brings all nine tasks to their waits, so that what follows hits a suspended task and not one
    // that has yet to start.
    run_until_idle();

    // In the first round the tasks are gone before their wake-ups come. In the second the wake-ups
    // come first, and the later abort_all takes the tasks before the loop can resume them.
    if (!woken) waits.abort_all();
    flag.set();
    held.release();
    empty.try_send(5);
    full.try_receive();
    sender.send(6);
    other.abort();
    signal.signal_cancellation();
    waits.abort_all();
    advance(2s);

    // Nine unwinds and no resume. The checks below show that nothing was lost with the tasks: the
    // permit is back, 5 and 6 are still there to receive, and the abandoned send left no 2 behind.
    EXPECT_EQ(trace, "uuuuuuuuu");
    EXPECT_EQ(mutex.available(), 1);
    EXPECT_EQ(empty.try_receive(), 5);
    EXPECT_EQ(full.size(), 0);
    EXPECT_EQ(receiver.try_receive(), 6);
  }
}

Task<> abort_then_wait(TaskHandle& own, std::string& trace) {
  // The abort does not cut off code that is running: the "a" is still written, and the task ends
  // at the yield.
  own.abort();
  trace += 'a';
  co_await yield();
}

TEST_F(Async, ATaskThatAbortsItsOwnParentEndsAtItsNextWait) {
  std::string trace;
  TaskHandle handle;
  // The task holds a reference to the handle, which is assigned before the loop first runs the
  // body that aborts through it.
  handle = spawn(traced(abort_then_wait(handle, trace), trace));
  run(handle.join());
  EXPECT_EQ(trace, "au");
}

Task<> take_turn(const Mutex& mutex, char name, std::string& order) {
  const Permit turn = co_await mutex.acquire();
  order += name;
  co_await sleep_for(1s);
}

TEST_F(Async, AMutexServesInOrderAndPassesOnAnAbandonedGrant) {
  const Mutex mutex;
  std::string order;
  Permit held = *mutex.try_acquire();
  auto abandoned = start(take_turn(mutex, 'x', order));
  TaskSet tasks;
  for (const char name : {'a', 'b', 'c'}) tasks.spawn(take_turn(mutex, name, order));
  // Times out behind the other waiters, and meanwhile lets them all join the queue.
  EXPECT_FALSE(run(mutex.acquire_within(1s)));

  held.release();
  // The release has already granted the permit to the first waiter, so it is not free even though
  // that task has yet to resume. Aborting the task now must hand the grant to "a", or the rest
  // would wait forever.
  EXPECT_FALSE(mutex.try_acquire());
  abandoned.abort();
  run(tasks.join_all());
  EXPECT_EQ(order, "abc");
}

TEST_F(Async, AChannelKeepsOrderAndDrainsAfterClose) {
  Channel<int> channel(1);
  EXPECT_EQ(channel.try_send(1), SendStatus::Sent);
  EXPECT_EQ(channel.try_send(9), SendStatus::Full);
  auto second = start(channel.send(2));
  auto third = start(channel.send(3));
  EXPECT_EQ(run(channel.receive()), 1);
  // Receiving 1 freed the only slot. The send of 2 has to finish before the close, while the send
  // of 3 is still waiting and fails.
  run_until_idle();
  channel.close();
  run_until_idle();
  EXPECT_TRUE(second.result());
  EXPECT_FALSE(third.result());
  EXPECT_EQ(run(channel.receive()), 2);
  EXPECT_EQ(run(channel.receive()), std::nullopt);
}

TEST_F(Async, AOneshotTellsEachSideWhenTheOtherIsGone) {
  auto [sender, receiver] = make_oneshot<int>();
  auto waiting = start(receiver.receive());
  sender = {};
  run_until_idle();
  EXPECT_EQ(waiting.result(), std::nullopt);

  // Only the sender is kept; the receiver dies with the temporary at the end of this statement.
  OneshotSender<int> unheard = make_oneshot<int>().sender;
  EXPECT_FALSE(unheard.send(1));
}

Task<bool> keeps_own_context() {
  const auto own = std::make_shared<base::ContextNode>();
  const base::ContextScope scope(own);
  co_await sleep_for(1s);
  const base::Context on_pool = co_await run_on_pool([] { return base::current_context(); });
  co_return (base::current_context() == own && on_pool == own);
}

Task<bool> keeps_context_while_destroying_others() {
  const auto own = std::make_shared<base::ContextNode>();
  const testing::Started<bool> other(keeps_own_context());
  const base::ContextScope scope(own);
  // The time limit destroys a task in mid-sleep while its own context scope is open. Unwinding
  // that scope must not change the context of this task.
  co_await with_timeout(1ms, keeps_own_context());
  const auto [first, second] = co_await join(keeps_own_context(), keeps_own_context());
  co_return (first && second && base::current_context() == own);
}

TEST_F(Async, TheContextFollowsTheTask) {
  EXPECT_TRUE(run(keeps_context_while_destroying_others()));
  EXPECT_EQ(base::current_context(), nullptr);
}

Task<Result<std::string, int>> text_or_error(int code) {
  co_await yield();
  if (code != 0) co_return fail(code);
  // Too long for the usual small-string buffer, so a string dropped when the other operand fails
  // would show up as a leaked allocation.
  co_return std::string(100, 'x');
}

Task<Result<std::string, int>> concatenate(int first, int second) {
  co_return CO_TRY(co_await text_or_error(first)) + CO_TRY(co_await text_or_error(second));
}

TEST_F(Async, ErrorsPropagateFromTheMiddleOfAnExpressionWithoutALeak) {
  EXPECT_EQ(run(concatenate(0, 0))->size(), 200);
  EXPECT_EQ(run(concatenate(0, 2)).error(), 2);
}

TEST_F(Async, AnExceptionInAPoolJobOfADetachedTaskStopsTheLoop) {
  spawn_detached(run_on_pool([] { throw std::runtime_error("bug"); }));
  // Nobody awaits the detached task, so its exception comes out of whatever the loop is running,
  // here an unrelated sleep.
  EXPECT_THROW(run(sleep_for(1s)), std::runtime_error);
}

TEST(EventLoop, AnAbandonedPoolJobFinishesAndNothingElseDelaysTheEnd) {
  std::promise<void> began;
  std::promise<void> gate;
  bool finished = false;
  std::string trace;
  std::optional<LoopHandle> handle;
  {
    EventLoop loop;
    handle = LoopHandle::current();
    spawn_detached(traced(sleep_for(24h), trace));
    auto job = run_on_pool([&] {
      began.set_value();
      gate.get_future().wait();
      finished = true;
      return std::make_unique<int>(1);
    });
    EXPECT_FALSE(loop.run(with_timeout(1ms, std::move(job))));
    // The job has outlived its caller and is blocked on the gate. Waiting for its start and then
    // opening the gate leaves it to finish while the loop is being destroyed.
    began.get_future().wait();
    gate.set_value();
  }
  // A plain bool suffices because the loop's destructor waits for the job, which also refers to
  // the promises above. The 24h sleeper is destroyed instead of awaited.
  EXPECT_TRUE(finished);
  EXPECT_EQ(trace, "u");
  EXPECT_FALSE(handle->post([] {}));
}

// Stands for a large input, whose freeing lasts until the test lets it end. A free that holds the result back finds
// nobody to end it, and gives up after a while.
struct SlowToFree {
  struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> gave_up = false;
  };
  std::shared_ptr<Gate> gate;

  explicit SlowToFree(std::shared_ptr<Gate> shared) : gate(std::move(shared)) {}
  SlowToFree(SlowToFree&&) noexcept = default;
  SlowToFree& operator=(SlowToFree&&) noexcept = default;
  ~SlowToFree() {
    // A moved-from object has no gate and frees at once, so only the last holder waits.
    if (gate && gate->opened.wait_for(5s) == std::future_status::timeout) gate->gave_up = true;
  }
};

TEST(EventLoop, APoolJobsInputIsFreedAfterItsResultHasGoneBack) {
  const auto gate = std::make_shared<SlowToFree::Gate>();
  {
    EventLoop loop;
    EXPECT_EQ(loop.run(run_on_pool([input = SlowToFree{gate}] { return 7; })), 7);
    // Reached only once the result is back. Had the input been freed first, run would have stalled
    // for 5s and gave_up would be set.
    gate->open.set_value();
  }
  EXPECT_FALSE(gate->gave_up);
}

Task<std::string> repeat_on_pool(std::size_t count) {
  return run_on_pool([count] { return std::string(count, 'x'); });
}

Task<> abandon_at_once(Task<std::string> job) {
  co_await race(std::move(job), yield());
}

TEST(EventLoop, EveryPoolJobAnswersItsOwnCallerWhileOthersAreAbandoned) {
  constexpr std::size_t kJobs = 200;
  EventLoop loop;
  std::vector<Task<std::string>> jobs;
  for (std::size_t count = 0; count < kJobs; ++count) {
    // Each length is submitted twice, once to be abandoned and once to be kept. As the lengths
    // differ, a result given to the wrong caller shows.
    spawn_detached(abandon_at_once(repeat_on_pool(count)));
    jobs.push_back(repeat_on_pool(count));
  }
  const std::vector<std::string> results = loop.run(join_all(std::move(jobs)));
  for (std::size_t count = 0; count < kJobs; ++count) EXPECT_EQ(results.at(count), std::string(count, 'x'));
}

TEST(EventLoop, SerialPoolJobsRunOnOneThreadInTheOrderTheyWereStarted) {
  constexpr std::size_t kJobs = 50;
  EventLoop loop;
  const auto record = std::make_shared<std::vector<std::pair<std::size_t, std::thread::id>>>();
  std::vector<Task<>> jobs;
  for (std::size_t index = 0; index < kJobs; ++index) {
    // Each appends without a lock: two at once would be a data race.
    jobs.push_back(
        run_on_pool([index, record] { record->emplace_back(index, std::this_thread::get_id()); }, PoolLane::Serial));
  }
  loop.run(join_all(std::move(jobs)));
  ASSERT_EQ(record->size(), kJobs);
  for (std::size_t index = 0; index < kJobs; ++index) {
    EXPECT_EQ(record->at(index).first, index);
    EXPECT_EQ(record->at(index).second, record->front().second);
  }
}

Task<> spin() {
  while (true) co_await yield();
}

TEST(EventLoop, ABusyTaskStarvesNeitherTimersNorOtherThreads) {
  EventLoop loop;
  Flag posted;
  spawn_detached(spin());
  // The handle is taken in the capture, on the loop's own thread, before the other thread starts.
  std::thread other([&posted, handle = LoopHandle::current()] { handle.post([&posted] { posted.set(); }); });
  // The spinning task is always ready, so the loop never goes idle; both the posted call and the
  // timer must get their turn between its yields.
  loop.run(join(posted.wait(), sleep_for(1ms)));
  other.join();
}

}  // namespace
}  // namespace galvertine::async
