/*
 * Runs all transfers of a transport on one driver thread around a libcurl multi handle. `send`
 * queues a job and waits on a oneshot; the driver starts it, and posts the result back to the
 * loop. Other threads touch the multi handle only through `curl_multi_wakeup`, until the
 * destructor has joined the driver.
 */
#include "service_client/http/curl_transport.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "async/loop.h"
#include "async/oneshot.h"
#include "base/scope_exit.h"
#include "service_client/http/curl_transfer.h"

namespace galvertine::service_client {
namespace {

// libcurl's own timers and every change of the job list end the wait sooner.
constexpr int kIdlePollMillis = 60'000;

using ResultSender = async::OneshotSender<HttpResult>;

struct Job {
  std::unique_ptr<CurlTransfer> transfer;
  // Owned by the waiting task, so it expires when that is abandoned. Only the loop's thread locks it.
  std::weak_ptr<ResultSender> waiter;
};

class CurlTransport final : public HttpTransport {
 public:
  CurlTransport(CURLM* multi, std::string_view trust_roots) : multi_(multi), trust_roots_(trust_roots) {}

  ~CurlTransport() override {
    // The flag is set before the wake-up, so the driver sees it on its next round. The multi
    // handle is freed only after the join, when nothing uses it any more.
    stopping_ = true;
    curl_multi_wakeup(multi_);
    driver_.join();
    curl_multi_cleanup(multi_);
  }

  Task<HttpResult> send(HttpRequest request) override {
    auto transfer = CO_TRY(CurlTransfer::create(std::move(request), trust_roots_));
    // Runs after `waiter` is gone, so that the driver finds an abandoned job expired.
    const base::ScopeExit wake_driver([this] { curl_multi_wakeup(multi_); });
    auto result = async::make_oneshot<HttpResult>();
    const auto waiter = std::make_shared<ResultSender>(std::move(result.sender));
    submit({std::move(transfer), waiter});
    const async::ExternalWork on_the_network;
    co_return *co_await result.receiver.receive();
  }

 private:
  void submit(Job job) {
    const std::lock_guard lock(submitted_mutex_);
    submitted_.push_back(std::move(job));
    curl_multi_wakeup(multi_);
  }

  void drive() {
    while (!stopping_) {
      // Starting comes before dropping, so a job abandoned while still queued is added and removed
      // again before `curl_multi_perform` drives it. A wake-up that arrives outside the poll is
      // not lost: it ends the next poll at once.
      start_submitted();
      drop_abandoned();
      int unfinished = 0;
      curl_multi_perform(multi_, &unfinished);
      report_finished();
      curl_multi_poll(multi_, nullptr, 0, kIdlePollMillis, nullptr);
    }
    // Takes the remaining abandoned handles out of the multi handle before the destructor frees
    // it.
    drop_abandoned();
  }

  void start_submitted() {
    const std::lock_guard lock(submitted_mutex_);
    for (Job& job : std::exchange(submitted_, {})) {
      CURL* const handle = job.transfer->handle();
      if (const CURLMcode code = curl_multi_add_handle(multi_, handle); code == CURLM_OK) {
        running_.emplace(handle, std::move(job));
      } else {
        report(job, fail(HttpFailure{.message = curl_multi_strerror(code)}));
      }
    }
  }

  void drop_abandoned() {
    std::erase_if(running_, [this](const auto& entry) {
      const auto& [handle, job] = entry;
      if (!job.waiter.expired()) return false;
      // Must come before the entry is erased, as erasing destroys the transfer and with it the
      // easy handle.
      curl_multi_remove_handle(multi_, handle);
      return true;
    });
  }

  void report_finished() {
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The extracted node keeps the transfer alive to the end of this round. `message` is read
      // before the handle is removed, since libcurl may invalidate it then.
      const auto finished = running_.extract(message->easy_handle);
      report(finished.mapped(), finished.mapped().transfer->take_result(message->data.result));
      curl_multi_remove_handle(multi_, finished.key());
    }
  }

  void report(const Job& job, HttpResult result) {
    loop_.post([waiter = job.waiter, outcome = std::move(result)]() mutable {
      // The task may be abandoned between the post and this call; the lock then gives null and the
      // outcome is dropped.
      if (const auto sender = waiter.lock()) sender->send(std::move(outcome));
    });
  }

  CURLM* const multi_;
  const std::string_view trust_roots_;
  // Taken on the constructing thread, so the transport must be made where the loop is current.
  const async::LoopHandle loop_ = async::LoopHandle::current();
  std::atomic<bool> stopping_ = false;
  std::mutex submitted_mutex_;
  std::vector<Job> submitted_;
  // The driver's alone.
  std::map<CURL*, Job> running_;
  // Declared last because members are initialised in order: the thread starts at once and uses all
  // those above.
  std::thread driver_{[this] { drive(); }};
};

}  // namespace

Result<std::unique_ptr<HttpTransport>, std::string> make_curl_transport(std::string_view trust_roots) {
  // Put off until now, as it would lengthen the start of a process that may never call the service.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  // Initialisation runs once in the process, so a failure is kept and returned to every later call
  // as well.
  if (initialised != CURLE_OK) return fail(curl_easy_strerror(initialised));
  CURLM* const multi = curl_multi_init();
  if (!multi) return fail(curl_easy_strerror(CURLE_FAILED_INIT));
  return std::make_unique<CurlTransport>(multi, trust_roots);
}

}  // namespace galvertine::service_client
