// The default character's chats.
chat "drifter"
{
	type "game_enter"
	{
		"Just passing through.";
	}
}
