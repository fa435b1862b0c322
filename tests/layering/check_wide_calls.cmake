# Fails when a Windows file of os/ or platform/ hands a path or a text to the system in the ANSI code
# page: the program keeps UTF-8, which the ANSI forms read as ANSI bytes, so each call goes through its
# wide form (UTF-16) and os/WideText.h. Caught: the functions and structures with the A suffix, the names
# that turn into them without UNICODE, and the C run time's narrow forms of paths, the environment and
# error texts. Comments and string literals are not read.
#   cmake -DSOURCE_DIR=<tree> -P check_wide_calls.cmake
cmake_minimum_required(VERSION 3.25)

# Without UNICODE these names are the A forms.
set(generic_names
  CreateFile MoveFile MoveFileEx CopyFile CopyFileEx DeleteFile ReplaceFile GetFileAttributes
  GetFileAttributesEx SetFileAttributes FindFirstFile FindFirstFileEx FindNextFile CreateDirectory
  RemoveDirectory GetModuleFileName GetModuleHandle LoadLibrary LoadLibraryEx SearchPath GetFullPathName
  GetLongPathName GetShortPathName GetTempPath GetTempFileName GetCurrentDirectory SetCurrentDirectory
  GetEnvironmentVariable SetEnvironmentVariable ExpandEnvironmentStrings GetCommandLine FormatMessage
  CreateProcess ShellExecute ShellExecuteEx RegisterClipboardFormat GetClipboardFormatName MessageBox
  OutputDebugString CreateMutex OpenMutex CreateEvent CreateFileMapping GetWindowsDirectory
  GetSystemDirectory SHGetFolderPath SHGetPathFromIDList RegOpenKeyEx RegQueryValueEx RegSetValueEx
  RegCreateKeyEx lstrlen lstrcpy lstrcmpi CharNext wsprintf)
# The C run time's forms that take or give the ANSI code page.
set(narrow_crt_names
  _open _sopen _sopen_s fopen fopen_s freopen _fsopen _stat _stat64 _stati64 _access _access_s _mkdir
  _rmdir _unlink _chdir _getcwd _fullpath _findfirst _findnext getenv _dupenv_s _putenv _putenv_s
  _popen system strerror strerror_s _strerror remove rename tmpnam _tempnam _spawnl _spawnv _spawnvp
  _execl _execv _execvp)
set(ansi_types
  WIN32_FIND_DATAA STARTUPINFOA STARTUPINFOEXA OSVERSIONINFOA OSVERSIONINFOEXA SHFILEINFOA OPENFILENAMEA
  BROWSEINFOA SHELLEXECUTEINFOA NOTIFYICONDATAA LOGFONTA WNDCLASSA WNDCLASSEXA LPSTR LPCSTR LPTSTR
  LPCTSTR TCHAR)

list(JOIN generic_names "|" generic)
list(JOIN narrow_crt_names "|" narrow)
list(JOIN ansi_types "|" types)
set(before "(^|[^A-Za-z0-9_])")
set(before_free "(^|[^A-Za-z0-9_.>])")
set(patterns
  # CreateFileA(, GetModuleFileNameA(: a word whose last letter A follows a small letter or a digit.
  "${before}[A-Z][A-Za-z0-9]*[a-z0-9]A[ \t]*\\("
  "${before}(${generic})[ \t]*\\("
  # Not a member function of that name: s.remove(x), p->rename().
  "${before_free}(std::)?(${narrow})[ \t]*\\("
  "${before}(${types})([^A-Za-z0-9_]|$)")

file(GLOB files LIST_DIRECTORIES false ${SOURCE_DIR}/os/*Win.cpp ${SOURCE_DIR}/platform/*Win.cpp)
list(LENGTH files checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no Windows files in ${SOURCE_DIR}/os or ${SOURCE_DIR}/platform")
endif()

set(faults "")
set(found 0)
foreach(file IN LISTS files)
  # One list item a line: the semicolons of the code stand in for the list's own until the line is shown.
  file(READ ${file} content)
  string(REPLACE ";" "<semicolon>" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  set(in_comment FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    set(code "${line}")
    # A block comment that goes on over lines.
    if(in_comment)
      string(FIND "${code}" "*/" end)
      if(end EQUAL -1)
        continue()
      endif()
      math(EXPR end "${end} + 2")
      string(SUBSTRING "${code}" ${end} -1 code)
      set(in_comment FALSE)
    endif()
    string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" code "${code}")
    string(REGEX REPLACE "'([^'\\\\]|\\\\.)*'" "''" code "${code}")
    string(REGEX REPLACE "/\\*.*\\*/" " " code "${code}")
    string(REGEX REPLACE "//.*$" "" code "${code}")
    string(FIND "${code}" "/*" start)
    if(NOT start EQUAL -1)
      string(SUBSTRING "${code}" 0 ${start} code)
      set(in_comment TRUE)
    endif()
    foreach(pattern IN LISTS patterns)
      if(code MATCHES "${pattern}")
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        string(STRIP "${line}" stripped)
        string(REPLACE "<semicolon>" "\;" stripped "${stripped}")
        string(APPEND faults "${shown}:${number}: a path or text in the ANSI code page: ${stripped}\n")
        math(EXPR found "${found} + 1")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

if(found GREATER 0)
  message(FATAL_ERROR "${faults}wide calls: ${found} ANSI forms found in ${checked} files")
endif()
message(STATUS "wide calls: no ANSI form in ${checked} Windows files of os/ and platform/")
