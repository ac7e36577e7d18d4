#pragma once

// Marks what the adapter library exports; everything else stays hidden.
#if defined(KOVRA_ADAPTER_STATIC)
#define KOVRA_ADAPTER_API
#elif defined(_WIN32)
#if defined(KOVRA_ADAPTER_BUILD)
#define KOVRA_ADAPTER_API __declspec(dllexport)
#else
#define KOVRA_ADAPTER_API __declspec(dllimport)
#endif
#else
#define KOVRA_ADAPTER_API __attribute__((visibility("default")))
#endif
