# korlib binds to the other libraries and the companions by export ordinal.
target_link_libraries(korlib PRIVATE tavstore_ord zonutil_ord pelfile_ord pelsys_ord
                      ole32 oleaut32 uuid advapi32 shell32 version user32)
