/* The C interface of the extraction library UnzDll.dll, shared by the library and the archive
 * component that loads it. The component loads the module for each extraction, checks
 * GetUnzDllVersion against the versions it knows, makes one UnzDllExec request and frees it.
 *
 * Strings are NUL-terminated. Paths are host paths (on Windows in UTF-8, for its UTF-16 names)
 * and member names are UTF-8; the password is passed as the raw bytes that the archive was
 * encrypted under. Plain C so that a module built
 * by another compiler, or in C, can stand in. */
#ifndef QZR_UNZDLL_API_H
#define QZR_UNZDLL_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library is built with hidden symbols; these two are its whole interface. A DLL exports
 * only what is marked so. */
#if defined(_WIN32)
#define UNZDLL_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define UNZDLL_EXPORT __attribute__((visibility("default")))
#else
#define UNZDLL_EXPORT
#endif

/* The layout of UnzExecRequest and the meaning of every value below belong to this version. */
#define UNZDLL_VERSION 102

/* UnzExecRequest.flags */
#define UNZ_OPT_OVERWRITE 0x1u /* replace an existing file of the same name */
#define UNZ_OPT_DIRNAMES 0x2u  /* keep the members' folder names below baseDir */

/* Results of UnzDllExec below 0: the request failed. The number of members written before the
 * failure is not reported; the files stay. */
#define UNZ_E_ARGS (-1)        /* malformed request */
#define UNZ_E_OPEN (-2)        /* the archive cannot be opened or read */
#define UNZ_E_NOTZIP (-3)      /* not a ZIP archive, or its directory is damaged */
#define UNZ_E_PASSWORD (-4)    /* a member needs a password, and none or a wrong one was given */
#define UNZ_E_DATA (-5)        /* a member's data is damaged (CRC, authentication, inflate, size) */
#define UNZ_E_WRITE (-6)       /* a file or folder in baseDir cannot be written */
#define UNZ_E_BASEDIR (-7)     /* baseDir is not an existing folder */
#define UNZ_E_UNSUPPORTED (-8) /* compression or encryption method unknown to the library */
#define UNZ_E_INTERNAL (-9)    /* out of memory or another fault inside the library */
#define UNZ_E_STOPPED (-10)    /* the caller's UnzDataFn asked to stop; the member is not written */

/* Message kinds given to UnzMessageFn. */
#define UNZ_MSG_INFO 0 /* a member written */
#define UNZ_MSG_SKIPPED                                                                        \
  1                     /* a member passed over: exists without overwrite, folder, unsafe name \
                         */
#define UNZ_MSG_ERROR 2 /* the failure that ends the request */

/* A report during a request; text is valid only during the call. */
typedef void (*UnzMessageFn)(void* context, int kind, const char* text);
/* Called often during a request (at least once per member and once per chunk written) so that
 * the caller can process pending window events. */
typedef void (*UnzPumpFn)(void* context);
/* Called with each piece of a member's data, in order, once it is written to the member's file,
 * so that a caller can read a member while it is being extracted. data is valid only during the
 * call; whether the member came out whole is told by the request's result. A result other than
 * 0 stops the request at once with UNZ_E_STOPPED. */
typedef int (*UnzDataFn)(void* context, const void* data, size_t size);

typedef struct UnzExecRequest {
  const char* archivePath; /* host path of the ZIP file */
  const char* password;    /* NULL or "" for none */
  const char* baseDir;     /* host path of the existing folder that receives the files */
  uint32_t flags;          /* UNZ_OPT_* */
  /* Names of the members to write, matched against the whole stored name without regard to
   * ASCII letter case, "\" and "/" alike; "*" and "?" are wildcards. No names (memberCount 0)
   * means every member. */
  const char* const* members;
  uint32_t memberCount;
  UnzMessageFn onMessage; /* may be NULL */
  UnzPumpFn onPump;       /* may be NULL */
  void* context;          /* given back to every callback */
  UnzDataFn onData;       /* may be NULL */
} UnzExecRequest;

typedef int (*GetUnzDllVersionFn)(void);
typedef int (*UnzDllExecFn)(const UnzExecRequest* request);

/* UNZDLL_VERSION of the library. */
UNZDLL_EXPORT int GetUnzDllVersion(void);

/* Writes the requested members into baseDir, each under its file name only (with
 * UNZ_OPT_DIRNAMES: under its folder names with "." and ".." parts dropped). Every file is
 * written under a temporary name and renamed into place when complete, so a member that fails
 * leaves neither a partial file nor a damaged earlier one. Returns the number of files written,
 * or one of UNZ_E_* when the request failed; it stops at the first member that fails. The
 * callbacks run on the thread that made the request. */
UNZDLL_EXPORT int UnzDllExec(const UnzExecRequest* request);

#ifdef __cplusplus
}
#endif

#endif /* QZR_UNZDLL_API_H */
