#pragma once

// Tells ThreadSanitizer of an order between threads that it cannot see:
// one made through locks of a library built without it (Qt's thread pool
// hands its jobs over under its own mutexes). What a thread did before
// threadSanitizerRelease(token) happens before what another does after a
// threadSanitizerAcquire(token) that follows it. Nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define QUARV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUARV_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUARV_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace quarv {

inline void threadSanitizerRelease([[maybe_unused]] void* token) {
#ifdef QUARV_THREAD_SANITIZER
    __tsan_release(token);
#endif
}

inline void threadSanitizerAcquire([[maybe_unused]] void* token) {
#ifdef QUARV_THREAD_SANITIZER
    __tsan_acquire(token);
#endif
}

}  // namespace quarv
