// Kestrel's initial chats. A number stands for a variable the game fills (0 is the other player's name).
chat "kestrel"
{
	type "game_enter"
	{
		"Kestrel on the wing.";
		"Hello, ", 0, ". Mind the drops.";
	}
	type "kill_insult"
	{
		"Too slow, ", 0, "!";
		"Feathers everywhere, ", 0, ".";
		"Up here, ", 0, ".";
	}
	type "death_praise"
	{
		"Clean shot, ", 0, ".";
	}
}
