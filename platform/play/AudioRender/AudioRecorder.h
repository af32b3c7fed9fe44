#pragma once
// The play library's microphone front: one process-wide CAudioRecorder starts
// and stops a capture back end behind ISFAudioRecorder and hands every captured
// block of PCM to the caller's callback, unbuffered and unencoded.
//
// The back end here (CKitAudioRecorder) is the kit's microphone
// (kit::media::makeMicrophone). Open and Close run on the caller's thread and
// take no lock: callers must not run them at the same time. The callback runs
// on the back end's capture thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace kit::media {
class AudioCapture;
}

namespace playsdk {

// Captured block: (data, length, user).
using AudioBlockFunction = void (*)(const uint8_t* data, uint32_t length, void* user);

class ISFAudioRecorder {
 public:
  virtual ~ISFAudioRecorder() = default;
  // Starts delivering captured blocks to block; called again while running it
  // replaces the function and the user pointer. 1 on success.
  virtual int Open(AudioBlockFunction block, int channels, int bitsPerSample, int sampleRate, int blockLength,
                   void* user) = 0;
  virtual int Close() = 0;
  virtual int SetValue(int value) = 0;  // not used by the front
};

// The kit microphone as a capture back end.
class CKitAudioRecorder final : public ISFAudioRecorder {
 public:
  explicit CKitAudioRecorder(std::unique_ptr<kit::media::AudioCapture> capture);
  ~CKitAudioRecorder() override;
  int Open(AudioBlockFunction block, int channels, int bitsPerSample, int sampleRate, int blockLength,
           void* user) override;
  int Close() override;
  int SetValue(int) override { return 0; }

 private:
  std::unique_ptr<kit::media::AudioCapture> m_capture;
};

class CAudioRecorder {
 public:
  using Callback = void (*)(const uint8_t* data, uint32_t length, void* user);
  // Makes the platform's back end, or null when none can be made.
  using BackEndFactory = std::function<std::unique_ptr<ISFAudioRecorder>()>;

  static CAudioRecorder& Instance();

  CAudioRecorder();
  virtual ~CAudioRecorder();

  // The back end's Open result, 0 when no back end can be made.
  int Open(Callback callback, int channels, int bitsPerSample, int sampleRate, int blockLength, void* user);
  // Stops and destroys the back end; 1 in every case.
  int Close();

  bool HasBackEnd() const { return m_backEnd != nullptr; }
  // Tests: replaces how back ends are made (empty: the kit microphone).
  void SetBackEndFactory(BackEndFactory factory) { m_factory = std::move(factory); }

 private:
  static void OnBlock(const uint8_t* data, uint32_t length, void* front);

  std::unique_ptr<ISFAudioRecorder> m_backEnd;
  // Replaced by Open while the capture thread reads them.
  std::atomic<Callback> m_callback{nullptr};
  std::atomic<void*> m_user{nullptr};
  int m_bitsPerSample = 0;
  BackEndFactory m_factory;
};

}  // namespace playsdk
