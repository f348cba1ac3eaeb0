// Characteristic numbers of the sample bots. The library only stores them; the game module gives them meaning.
#define CHARACTERISTIC_NAME 0          // string: the bot's name
#define CHARACTERISTIC_GENDER 1        // string: "male", "female" or "it"
#define CHARACTERISTIC_ATTACK_SKILL 2  // float 0..1
#define CHARACTERISTIC_WEAPONWEIGHTS 3 // string: weapon weight file
#define CHARACTERISTIC_CHAT_FILE 4     // string: chat file
#define CHARACTERISTIC_CHAT_NAME 5     // string: chat name in that file
#define CHARACTERISTIC_AIM_ACCURACY 6  // float 0..1
#define CHARACTERISTIC_REACTIONTIME 7  // float: seconds
#define CHARACTERISTIC_ITEMWEIGHTS 8   // string: item weight file
#define CHARACTERISTIC_AGGRESSION 9    // float 0..1
#define CHARACTERISTIC_CAMPER 10       // float 0..1
#define CHARACTERISTIC_CHAT_CPM 11     // integer: characters a minute it types
#define CHARACTERISTIC_WALKER 12       // float 0..1
