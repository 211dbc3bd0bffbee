# The stored ciphertexts and the product's plain settings, made by mkdist from the product
# description under the text pass phrase: ${out_dir}/protect/stored.cpp and
# ${out_dir}/protect/product_defaults.h. The pass phrase travels as one argument whatever it
# holds (blanks, quotes, backslashes, "$" and ";" among them); mkdist writes it into the
# source as an escaped literal. Further arguments are files that the texts depend on.
function(qzr_stored_texts mkdist product_dir pass_phrase out_dir)
  add_custom_command(
    OUTPUT ${out_dir}/protect/stored.cpp ${out_dir}/protect/product_defaults.h
    COMMAND ${mkdist} texts --product ${product_dir} --text-pass-phrase "${pass_phrase}"
            --cpp ${out_dir}/protect/stored.cpp --header ${out_dir}/protect/product_defaults.h
    DEPENDS ${mkdist} ${ARGN}
    COMMENT "Enciphering the product's stored texts"
    VERBATIM)
endfunction()
