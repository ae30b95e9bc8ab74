#pragma once
// The thread that opens the recordings the user chooses, so that reading a
// recording's header and index from a card never holds the user interface.
// Requests replace each other: an open under way runs to its end, and of the
// requests made meanwhile only the last one is opened after it. Seeks within
// the open recording run on the same thread, after the open asked for before
// them; a seek under way runs to its end and of the targets asked for
// meanwhile only the last one is sought (a slider drag reads one frame at a
// time, not one per movement). An open drops the seek queued before it.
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
    // Does one seek on the opener thread.
    using SeekWork = std::function<void(int frame)>;

    RecordingOpener(Work work, SeekWork seekWork);
    // Waits for the opens asked for, then ends the thread.
    ~RecordingOpener();
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // Queues an open in place of the one queued, if any; the thread starts
    // with the first request. Returns the request's serial.
    uint64_t Request(int index, int seekFrame, bool stopFirst);
    // Queues a seek to `frame` in place of the seek queued, if any.
    void RequestSeek(int frame);
    // Forgets the seek queued, if any (the recording is about to stop or
    // close); a seek under way still runs to its end.
    void DropSeek();
    // Waits until every open asked for has ended (the last one is still
    // told of); returns at once on the opener thread itself.
    void Settle();
    // Stops the thread for good (after Settle); later requests are dropped.
    void Shutdown();
    // Whether an open is queued or under way.
    bool Busy() const { return m_busy.load(); }
    // Whether nothing is queued or under way (neither an open nor a seek).
    bool Idle();
    bool OnOpenerThread() const { return std::this_thread::get_id() == m_threadId.load(); }

  private:
    void Run();
    void StartThread();
    // Runs the queued open, else the queued seek; the lock is held on entry
    // and on return.
    void RunNext(std::unique_lock<std::mutex>& lock);

    Work m_work;
    SeekWork m_seekWork;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<RecordingOpenRequest> m_queued;
    std::optional<int> m_seekQueued;
    bool m_working = false;
    bool m_quit = false;
    std::atomic<bool> m_busy{false};
    std::atomic<uint64_t> m_lastSerial{0};
    std::atomic<std::thread::id> m_threadId{};
    std::thread m_thread;
};

}  // namespace zr
