#pragma once

// Whether this build runs under AddressSanitizer, whose allocator holds freed memory back for a
// while (its quarantine) and whose start-up and checks take time a plain build does not.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZV_TEST_SANITIZED)
#define ZV_TEST_SANITIZED 1
#endif

namespace zvtest {

#ifdef ZV_TEST_SANITIZED
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif

}  // namespace zvtest
