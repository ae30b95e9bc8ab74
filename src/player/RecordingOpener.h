#pragma once
// The thread that opens the recordings the user chooses, so that reading a
// recording's header and index from a card never holds the user interface.
// Requests replace each other: an open under way runs to its end, and of the
// requests made meanwhile only the last one is opened after it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zr {

struct RecordingOpenRequest {
    uint64_t Serial = 0;     // 1, 2, ... in the order asked for
    int Index = -1;          // playlist entry
    int SeekFrame = -1;      // the frame to show once open; -1 the first
    bool StopFirst = false;  // playback stops first, as the user's Stop does
};

class RecordingOpener {
  public:
    // Does one open on the opener thread and returns how to tell of it: run
    // once the open counts as ended, and only when no later request replaced it.
    using Tell = std::function<void()>;
    using Work = std::function<Tell(const RecordingOpenRequest&)>;

    explicit RecordingOpener(Work work);
    // Waits for the opens asked for, then ends the thread.
    ~RecordingOpener();
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // Queues an open in place of the one queued, if any; the thread starts
    // with the first request. Returns the request's serial.
    uint64_t Request(int index, int seekFrame, bool stopFirst);
    // Waits until every open asked for has ended (the last one is still
    // told of); returns at once on the opener thread itself.
    void Settle();
    // Stops the thread for good (after Settle); later requests are dropped.
    void Shutdown();
    // Whether a request is queued or under way.
    bool Busy() const { return m_busy.load(); }
    bool OnOpenerThread() const { return std::this_thread::get_id() == m_threadId.load(); }

  private:
    void Run();

    Work m_work;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<RecordingOpenRequest> m_queued;
    bool m_working = false;
    bool m_quit = false;
    std::atomic<bool> m_busy{false};
    std::atomic<uint64_t> m_lastSerial{0};
    std::atomic<std::thread::id> m_threadId{};
    std::thread m_thread;
};

}  // namespace zr
