/*
 * Holds the table that the scroller plays from first to last, each text paired with its running
 * time in frames.
 */
#include "part2/greetings_texts.h"

namespace greetings {

// The scroller moves two columns a frame, so 1711 frames carry the first text 3422 columns;
// changed wording needs a new count. The closing spaces keep the text's start from following
// straight on its last word while that moves off through the band.
const std::array<GreetingsText, kTextCount> GreetingsTexts = {{
    {"THANKS GO TO PIXEL PETE FOR HIS SOUND CARD PLAYER ROUTINE;   WE NEVER USED "
      "IT IN THE END BUT IT WAS A KIND OFFER              AND MANY THANKS TO DOTTY "
      "DAN FOR HIS PACK OF GRAPHICS SOURCE "
      "CODE;;;                                        ",
     1711},
    {"A BIG THANK YOU TO MOONBEAM FOR THE FONT EDITOR THAT DREW EVERY ONE OF "
      "THESE LETTERS;                                    ",
     752},
    {"HELLO AND WARM HUGS GO OUT TO OUR FRIENDS   ZAPPO   GRIMBLE   NIXIE   "
      "BARNACLE   TOFU   WOMBAT   QUASAR   FLINT   MOSSY   KIPPER   JUNO   "
      "RASCAL   OCTO   PEBBLES   YODEL   AND NOW A ROUND OF GREETINGS FOR THE "
      "GROUPS;                            ",
     1745},
    {"FUZZBOX   TEAPOT CREW   NOODLE SQUAD   LAMPSHADE   GIGGLERS   SOCKPUPPET   "
      "CRUMBS   WOBBLE   HAMSTER   KAZOO   MUDPIE   PARSNIP   HELLO TO ALL WHO DID "
      "NOT PRESS ESC;                              ",
     1484},
    {"THANKS TO GRIMBLE FOR HELPING WITH THE CODE WHEN IT WOULD NOT RUN AT ALL;   "
      "ONE MORE HELLO TO THE WHOLE PARTY HALL            THIS DEMO WAS MADE JUST "
      "FOR FUN;        AND IT WAS MADE AS LAME AS "
      "POSSIBLE;;;                                         ",
     1893},
}};

}  // namespace greetings
