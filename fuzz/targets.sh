# Options each fuzz target runs with (sourced by smoke.sh and campaign.sh):
# its dictionary and the input size it needs.
fuzz_options() {
  local here=$1 name=$2
  case "$name" in
    fuzz_pc_reader|fuzz_roundtrip|fuzz_catalogue)
      echo "-dict=$here/dict/avi.dict -max_len=65536" ;;
    fuzz_card_reader)
      echo "-dict=$here/dict/avi.dict -max_len=65536" ;;
    fuzz_card_mount)
      echo "-dict=$here/dict/card.dict -max_len=20000" ;;
    fuzz_firmware)
      echo "-max_len=4096" ;;
    fuzz_settings)
      echo "-dict=$here/dict/settings.dict -max_len=4096" ;;
    *)
      echo "-max_len=8192" ;;
  esac
}
